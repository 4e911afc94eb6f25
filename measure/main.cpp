// beat-amplitude-measure: beat-amplitude's report of a record, straight from
// the record's files, for its first 1000 beats or for all of them.
#include <new>
#include <string>
#include <vector>

#include <getopt.h>
#include <sys/stat.h>

#include "input_file.h"
#include "measure.h"
#include "messages.h"
#include "output_file.h"
#include "stop_cleanup.h"
#include "system_calls.h"

namespace {

constexpr const char* usage_text =
    "usage: beat-amplitude-measure [-c SIGNAL] [-a ANNOTATOR] [-b TEXT[=LABEL]]...\n"
    "                              [--detect | --beats FILE [--beats-rate RATE]]\n"
    "                              [--resample] [--all] [-q BEATS] [-d FILE] RECORD\n"
    "Prints beat-amplitude's report of a record, read as beat-amplitude-import reads\n"
    "it (RECORD is an MIT record's NAME or NAME.hea, or an EDF+/BDF+ file), or of a\n"
    "folder holding 100.qrs and 100_extracted.dat, with no signal text written.\n"
    "  -c SIGNAL        the signal to take: its number from 1 (default 1), or its\n"
    "                   name (an MIT signal's description, an EDF signal's label)\n"
    "  -a ANNOTATOR     MIT: the annotation file NAME.ANNOTATOR (default atr)\n"
    "  -b TEXT[=LABEL]  EDF+/BDF+: annotations whose text is TEXT are beats too,\n"
    "                   labelled LABEL (default TEXT); may be repeated\n"
    "  --detect         the beats that the program's QRS detector finds in the\n"
    "                   signal, not the record's annotations (label Q)\n"
    "  --beats FILE     the beats of FILE: one a line, its time in seconds and\n"
    "                   perhaps its label (default Q), apart by commas or blanks\n"
    "  --beats-rate RATE  FILE's times are sample numbers at RATE per second\n"
    "  --resample       convert a record at another rate to 360 samples per second\n"
    "  --all            every beat, not the first 1000; beats past the signal's\n"
    "                   end are left out\n"
    "  -q BEATS         write the beat list's lines of the beats measured to BEATS\n"
    "  -d FILE          write a description of what was measured to FILE\n"
    "  -h, --help       show this help\n"
    "  --version        show the version\n";

// Passes the message through printable first, because it may quote the command line, and ends the
// program; callers rely on it not returning.
[[noreturn]] void usage_error(const std::string& message)
{
    exit_with_usage_error(printable(message));
}

struct Options {
    Measure_request request;
    std::string beats_file;       // -q
    std::string description_file; // -d
};

// An empty name is refused here because an empty string in Options stands for an option not given:
// -q '' would otherwise set beat_lines and then write no file.
std::string output_name_of(char option, const std::string& argument)
{
    if (argument.empty()) {
        throw Usage_error(std::string("-") + option + " '': a file name expected");
    }
    return argument;
}

// Reads the options first and the record argument after them, since a folder rules out the
// importer's options. Some refusals are thrown as Usage_error and others exit through usage_error;
// main passes the thrown ones to usage_error too, so they end alike.
Options options_of(int argc, char** argv)
{
    Options options;
    Record_request& record = options.request.record;
    bool import_options = false;
    // These codes start at import_options_end so that they stay clear of the importer's own long
    // options, which go through the same getopt_long loop.
    enum { all_option = import_options_end, help_option, version_option };
    const std::vector<option> long_options = long_options_with({
        {"all", no_argument, nullptr, all_option},
        {"help", no_argument, nullptr, help_option},
        {"version", no_argument, nullptr, version_option},
    });
    // The leading colon makes getopt_long return ':' for an option lacking its argument and '?'
    // for an unknown one, so that the default case can tell them apart.
    const std::string short_options = std::string(":") + import_short_options + "q:d:h";
    opterr = 0; // the messages are the program's own
    for (int c = 0;
         (c = getopt_long(argc, argv, short_options.c_str(), long_options.data(), nullptr)) != -1;) {
        const std::string argument = optarg != nullptr ? optarg : "";
        // The importer's options are tried first; one it takes is noted in import_options, so that
        // it can be refused later if the argument turns out to be a folder.
        if (take_import_option(record, c, argument)) {
            import_options = true;
            continue;
        }
        switch (c) {
        case all_option:
            options.request.all = true;
            break;
        case 'q':
            options.beats_file = output_name_of('q', argument);
            options.request.beat_lines = true;
            break;
        case 'd':
            options.description_file = output_name_of('d', argument);
            options.request.describe = true;
            break;
        case 'h':
        // No break follows: exit_printing has to end the program, or help would run on into the
        // version text.
        case help_option:
            exit_printing(usage_text);
        case version_option:
            exit_printing(version_text());
        default:
            usage_error(refused_option_message(c, optopt, argv[optind - 1]));
        }
    }
    const std::string given = record_argument(argc, argv, optind);
    // Both names have to be set before they are compared, as an option left out is an empty string
    // and names no output.
    if (!options.beats_file.empty() && !options.description_file.empty() &&
        same_output(options.beats_file, options.description_file)) {
        usage_error("-q and -d need two files");
    }
    if (is_text_folder(given)) {
        if (import_options) {
            usage_error("-c, -a, -b, --detect, --beats and --resample are for records, and " + given +
                        " is a folder of beat-amplitude's inputs");
        }
        options.request.folder = given;
    } else {
        choose_record(record, given);
    }
    return options;
}

// Whether `status` is that of a file the measurement read: one of the
// record's, or of the folder's two inputs.
bool is_measured_input(const Measure_request& request, const struct stat& status)
{
    if (request.folder.empty()) {
        return is_import_input(status);
    }
    for (const char* const name : {"/100.qrs", "/100_extracted.dat"}) {
        struct stat input {};
        // Device and inode are compared, not paths, so another spelling or a link to the same file
        // is recognised; an input that can't be looked up matches nothing.
        if (::stat((request.folder + name).c_str(), &input) == 0 && input.st_dev == status.st_dev &&
            input.st_ino == status.st_ino) {
            return true;
        }
    }
    return false;
}

// Opens `file` for `name`, where given, which must not be one of the files
// measured.
void open_measure_output(Output_file& file, const std::string& name, const Measure_request& request)
{
    if (name.empty()) {
        return;
    }
    open_output(file, name);
    // Only an output that replaces an existing file can be one of the inputs; the throw comes
    // before any of the measurement is written.
    if (file.replaces && is_measured_input(request, file.replaced)) {
        throw File_error(name, "is one of the record's own files");
    }
}

// Opens both outputs before writing either, so a refused second name stops the work before the
// first is filled, then writes them, puts them in place and prints the report last.
void write_measurement(const Options& options, const Measurement& measurement)
{
    Output_file beats;
    Output_file description;
    open_measure_output(beats, options.beats_file, options.request);
    open_measure_output(description, options.description_file, options.request);
    if (!options.beats_file.empty()) {
        write_output(beats, measurement.beat_lines);
    }
    if (!options.description_file.empty()) {
        write_output(description, measurement.description);
    }
    // The report only once the files that go with it stand.
    put_in_place(beats, description);
    // A failed write to standard output still ends in an error, although the two files are already
    // in place by then.
    if (!write_all(1, measurement.report)) {
        throw errno_error("standard output");
    }
}

} // namespace

int main(int argc, char** argv)
{
    set_program_name("beat-amplitude-measure");
    install_stop_cleanup();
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
        write_measurement(options, measurement);
        // The notice follows the complete report and leaves the exit status at 0; without --all
        // the count stays 0, as such a beat throws instead.
        if (measurement.left_out != 0) {
            report_error(printable(record) + ": " + std::to_string(measurement.left_out) +
                         (measurement.left_out == 1 ? " beat" : " beats") +
                         " left out, measured outside the signal");
        }
        return 0;
    } catch (const Import_error& error) {
        // Import_error and File_error texts are printed as they stand, while the handlers below
        // put the record in front; std::exception comes last so that it doesn't catch the others
        // first.
        report_error(printable(error.what()));
    } catch (const File_error& error) {
        report_error(printable(error.what()));
    } catch (const std::bad_alloc&) {
        report_error(printable(record) + ": out of memory");
    } catch (const std::exception& error) {
        report_error(printable(record) + ": " + printable(error.what()));
    }
    return 1;
}
