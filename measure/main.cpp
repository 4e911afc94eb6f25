// beat-amplitude-measure: beat-amplitude's report of a record, straight from
// the record's files, for its first 1000 beats or for all of them.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>

#include <fcntl.h>
#include <getopt.h>

#include "measure.h"
#include "messages.h"
#include "system_calls.h"

namespace {

constexpr const char* usage_text =
    "usage: beat-amplitude-measure [-c SIGNAL] [-a ANNOTATOR] [-b TEXT[=LABEL]]...\n"
    "                              [--resample] [--all] [-q BEATS] RECORD\n"
    "Prints beat-amplitude's report of a record, read as beat-amplitude-import reads\n"
    "it (RECORD is an MIT record's NAME or NAME.hea, or an EDF+/BDF+ file), or of a\n"
    "folder holding 100.qrs and 100_extracted.dat, with no signal text written.\n"
    "  -c SIGNAL        the signal to take: its number from 1 (default 1), or its\n"
    "                   name (an MIT signal's description, an EDF signal's label)\n"
    "  -a ANNOTATOR     MIT: the annotation file NAME.ANNOTATOR (default atr)\n"
    "  -b TEXT[=LABEL]  EDF+/BDF+: annotations whose text is TEXT are beats too,\n"
    "                   labelled LABEL (default TEXT); may be repeated\n"
    "  --resample       convert a record at another rate to 360 samples per second\n"
    "  --all            every beat, not the first 1000; beats past the signal's\n"
    "                   end are left out\n"
    "  -q BEATS         write the beat list's lines of the beats measured to BEATS\n"
    "  -h, --help       show this help\n";

constexpr const char* program = "beat-amplitude-measure: ";

[[noreturn]] void usage_error(const std::string& message)
{
    write_error_line(program + printable(message) + "\n" + usage_text);
    std::exit(2);
}

[[noreturn]] void print_usage()
{
    if (!write_all(1, usage_text)) {
        write_error_line(program + errno_message("standard output") + "\n");
        std::exit(1);
    }
    std::exit(0);
}

struct Options {
    Measure_request request;
    std::string beats_file; // -q
};

Options options_of(int argc, char** argv)
{
    Options options;
    Record_request& record = options.request.record;
    bool import_options = false;
    enum { resample_option = 1000, all_option, help_option };
    const option long_options[] = {
        {"resample", no_argument, nullptr, resample_option},
        {"all", no_argument, nullptr, all_option},
        {"help", no_argument, nullptr, help_option},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0; // the messages are the program's own
    for (int c = 0; (c = getopt_long(argc, argv, ":c:a:b:q:h", long_options, nullptr)) != -1;) {
        const std::string argument = optarg != nullptr ? optarg : "";
        import_options = import_options || c == 'c' || c == 'a' || c == 'b' || c == resample_option;
        switch (c) {
        case 'c':
            record.signal = signal_choice_of(argument);
            break;
        case 'a':
            record.annotator = annotator_of(argument);
            break;
        case 'b':
            record.beat_texts.push_back(beat_text_of(argument));
            break;
        case resample_option:
            record.resample = true;
            break;
        case all_option:
            options.request.all = true;
            break;
        case 'q':
            if (argument.empty()) {
                usage_error("-q '': a file name expected");
            }
            options.beats_file = argument;
            options.request.beat_lines = true;
            break;
        case 'h':
        case help_option:
            print_usage();
        case ':':
            usage_error(std::string("option -") + static_cast<char>(optopt) + " needs an argument");
        default:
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
    const std::string given = argv[optind];
    if (is_text_folder(given)) {
        if (import_options) {
            usage_error("-c, -a, -b and --resample are for records, and " + given +
                        " is a folder of beat-amplitude's inputs");
        }
        options.request.folder = given;
    } else {
        choose_record(record, given);
    }
    return options;
}

void write_file(const std::string& name, const std::string& text)
{
    File_descriptor file(::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.fd < 0 || !write_all(file.fd, text) || !close_now(file)) {
        throw Import_error(errno_message(name));
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    try {
        options = options_of(argc, argv);
    } catch (const Usage_error& error) {
        usage_error(error.what());
    }
    const Measure_request& request = options.request;
    const std::string& record = request.folder.empty() ? request.record.record : request.folder;
    // Names in the messages come from the record and the command line: no
    // control byte of theirs reaches the terminal.
    try {
        const Measurement measurement = measure(request);
        if (request.beat_lines) {
            write_file(options.beats_file, measurement.beat_lines);
        }
        if (!write_all(1, measurement.report)) {
            throw Import_error(errno_message("standard output"));
        }
        if (measurement.left_out != 0) {
            write_error_line(program + printable(record) + ": " + std::to_string(measurement.left_out) +
                             (measurement.left_out == 1 ? " beat" : " beats") +
                             " left out, measured outside the signal\n");
        }
        return 0;
    } catch (const Import_error& error) {
        write_error_line(program + printable(error.what()) + "\n");
    } catch (const std::bad_alloc&) {
        write_error_line(program + printable(record) + ": out of memory\n");
    } catch (const std::exception& error) {
        write_error_line(program + printable(record) + ": " + printable(error.what()) + "\n");
    }
    return 1;
}
