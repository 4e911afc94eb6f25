// beat-amplitude-import: makes beat-amplitude's two inputs, 100_extracted.dat
// and 100.qrs, from an MIT (WFDB) record or an EDF+/BDF+ file.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <getopt.h>
#include <unistd.h>

#include "inputs_writer.h"
#include "messages.h"
#include "record_request.h"
#include "stop_cleanup.h"

namespace {

constexpr const char* usage_text =
    "usage: beat-amplitude-import [-c SIGNAL] [-a ANNOTATOR] [-b TEXT[=LABEL]]... [-o DIR]\n"
    "                             [--resample] RECORD\n"
    "Makes DIR/100_extracted.dat and DIR/100.qrs, the inputs of beat-amplitude,\n"
    "from an MIT record (RECORD is its NAME or NAME.hea) or an EDF+/BDF+ file.\n"
    "  -c SIGNAL        the signal to take: its number from 1 (default 1), or its\n"
    "                   name (an MIT signal's description, an EDF signal's label)\n"
    "  -a ANNOTATOR     MIT: the annotation file NAME.ANNOTATOR (default atr)\n"
    "  -b TEXT[=LABEL]  EDF+/BDF+: annotations whose text is TEXT are beats too,\n"
    "                   labelled LABEL (default TEXT); may be repeated\n"
    "  -o DIR           the folder to write, made when missing (default: the\n"
    "                   current folder)\n"
    "  --resample       convert a record at another rate to 360 samples per second\n"
    "  -h, --help       show this help\n";

[[noreturn]] void usage_error(const std::string& message)
{
    write_error_line("beat-amplitude-import: " + printable(message) + "\n" + usage_text);
    std::exit(2);
}

// The usage on standard output, and status 0; a failed write (to a full
// disk, a closed pipe) is an error with its reason.
[[noreturn]] void print_usage()
{
    if (std::fputs(usage_text, stdout) < 0 || std::fflush(stdout) != 0) {
        write_error_line("beat-amplitude-import: " + errno_message("standard output") + "\n");
        std::exit(1);
    }
    std::exit(0);
}

struct Options {
    Record_request request;
    std::string dir;
};

Options options_of(int argc, char** argv)
{
    Options options;
    // Values of their own, apart from every short option's: getopt_long gives
    // a long option's value as optopt when it is given an argument it does
    // not take.
    enum { resample_option = 1000, help_option };
    const option long_options[] = {
        {"resample", no_argument, nullptr, resample_option},
        {"help", no_argument, nullptr, help_option},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0; // the messages are the program's own
    for (int c = 0; (c = getopt_long(argc, argv, ":c:a:b:o:h", long_options, nullptr)) != -1;) {
        const std::string argument = optarg != nullptr ? optarg : "";
        switch (c) {
        case 'c':
            options.request.signal = signal_choice_of(argument);
            break;
        case 'a':
            options.request.annotator = annotator_of(argument);
            break;
        case 'b':
            options.request.beat_texts.push_back(beat_text_of(argument));
            break;
        case 'o':
            options.dir = argument;
            break;
        case resample_option:
            options.request.resample = true;
            break;
        case 'h':
        case help_option:
            print_usage();
        case ':':
            usage_error(std::string("option -") + static_cast<char>(optopt) + " needs an argument");
        default:
            // A long option is its own argument, which getopt_long has just
            // passed; it is named as given.
            if (optopt == 0) {
                usage_error("unknown option " + quoted(argv[optind - 1]));
            }
            if (optopt >= resample_option) {
                usage_error("option " + quoted(argv[optind - 1]) + " takes no argument");
            }
            usage_error(std::string("unknown option -") + static_cast<char>(optopt));
        }
    }
    if (optind == argc) {
        usage_error("no record given");
    }
    if (argc - optind > 1) {
        usage_error("one record expected, not " + std::to_string(argc - optind));
    }
    choose_record(options.request, argv[optind]);
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    // Past a file size limit (ulimit -f), a write then fails with EFBIG and
    // the import ends as on any write error, its temporary files removed;
    // the signal would kill it and leave them behind. Ignoring a valid
    // signal cannot fail.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    install_stop_cleanup();
    Options options;
    try {
        options = options_of(argc, argv);
    } catch (const Usage_error& error) {
        usage_error(error.what());
    }
    // Names in the messages come from the record and the command line: no
    // control byte of theirs reaches the terminal.
    try {
        write_inputs(options.dir, read_requested_record(options.request));
        return 0;
    } catch (const Import_error& error) {
        write_error_line("beat-amplitude-import: " + printable(error.what()) + "\n");
    } catch (const std::bad_alloc&) {
        write_error_line("beat-amplitude-import: " + printable(options.request.record) + ": out of memory\n");
    } catch (const std::exception& error) {
        write_error_line("beat-amplitude-import: " + printable(options.request.record) + ": " +
                         printable(error.what()) + "\n");
    }
    return 1;
}
