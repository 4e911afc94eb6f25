// beat-amplitude-import: makes beat-amplitude's two inputs, 100_extracted.dat
// and 100.qrs, from an MIT (WFDB) record or an EDF+/BDF+ file.
#include <csignal>
#include <new>
#include <string>
#include <vector>

#include <getopt.h>
#include <unistd.h>

#include "inputs_writer.h"
#include "messages.h"
#include "record_request.h"
#include "stop_cleanup.h"

namespace {

constexpr const char* usage_text =
    "usage: beat-amplitude-import [-c SIGNAL] [-a ANNOTATOR] [-b TEXT[=LABEL]]... [-o DIR]\n"
    "                             [--detect | --beats FILE [--beats-rate RATE]]\n"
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
    "  --detect         the beats that the program's QRS detector finds in the\n"
    "                   signal, not the record's annotations (label Q)\n"
    "  --beats FILE     the beats of FILE: one a line, its time in seconds and\n"
    "                   perhaps its label (default Q), apart by commas or blanks\n"
    "  --beats-rate RATE  FILE's times are sample numbers at RATE per second\n"
    "  --resample       convert a record at another rate to 360 samples per second\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n";

[[noreturn]] void usage_error(const std::string& message)
{
    exit_with_usage_error(printable(message));
}

struct Options {
    Record_request request;
    std::string dir;
};

Options options_of(int argc, char** argv)
{
    Options options;
    Record_request& request = options.request;
    enum { help_option = import_options_end, version_option };
    const std::vector<option> long_options = long_options_with({
        {"help", no_argument, nullptr, help_option},
        {"version", no_argument, nullptr, version_option},
    });
    const std::string short_options = std::string(":") + import_short_options + "o:h";
    opterr = 0; // the messages are the program's own
    for (int c = 0;
         (c = getopt_long(argc, argv, short_options.c_str(), long_options.data(), nullptr)) != -1;) {
        const std::string argument = optarg != nullptr ? optarg : "";
        if (take_import_option(request, c, argument)) {
            continue;
        }
        switch (c) {
        case 'o':
            options.dir = argument;
            break;
        case 'h':
        case help_option:
            exit_printing(usage_text);
        case version_option:
            exit_printing(version_text());
        default:
            usage_error(refused_option_message(c, optopt, argv[optind - 1]));
        }
    }
    choose_record(request, record_argument(argc, argv, optind));
    return options;
}

void import(const Options& options)
{
    // A database's folder (PhysioNet's list of its records, RECORDS, lies
    // there) is no record's: the two files among the database's would be
    // measured as a record of their own by beat-amplitude-batch.
    if (options.dir.empty() && access("RECORDS", F_OK) == 0) {
        const std::string& record = options.request.record;
        std::string name = record.substr(record.rfind('/') + 1);
        name = name.substr(0, name.rfind('.'));
        throw Import_error("the current folder holds RECORDS, a database's list of records: name a folder "
                           "for the record's two files with -o DIR (-o " +
                           (name.empty() ? std::string("DIR") : name) + ")");
    }
    write_inputs(options.dir, read_requested_record(options.request));
}

} // namespace

int main(int argc, char** argv)
{
    set_program_name("beat-amplitude-import");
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
        import(options);
        return 0;
    } catch (const Import_error& error) {
        report_error(printable(error.what()));
    } catch (const File_error& error) {
        report_error(printable(error.what()));
    } catch (const std::bad_alloc&) {
        report_error(printable(options.request.record) + ": out of memory");
    } catch (const std::exception& error) {
        report_error(printable(options.request.record) + ": " + printable(error.what()));
    }
    return 1;
}
