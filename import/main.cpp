// beat-amplitude-import: makes beat-amplitude's two inputs, 100_extracted.dat
// and 100.qrs, from an MIT (WFDB) record or an EDF+/BDF+ file.
#include <charconv>
#include <cmath>
#include <csignal>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include <getopt.h>
#include <unistd.h>

#include "beat_file.h"
#include "detected_beats.h"
#include "edf_record.h"
#include "inputs_writer.h"
#include "messages.h"
#include "mit_record.h"
#include "record.h"
#include "resample.h"
#include "signal_choice.h"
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
    exit_with_usage_error(printable(message), usage_text);
}

struct Options {
    Signal_choice signal;
    std::string annotator;
    std::vector<Beat_text> beat_texts;
    std::string dir;
    bool resample = false;
    bool detect = false;
    std::string beats;     // the beat file, where given
    double beats_rate = 0; // of its sample numbers; 0 where its times are seconds
    std::string record;
    bool mit = false; // the record is an MIT header (or its record's name), not an EDF+/BDF+ file
};

bool is_one_word(const std::string& text)
{
    return !text.empty() && text.find_first_of(" \t\n\r\v\f") == std::string::npos;
}

Beat_text beat_text_of(const std::string& argument)
{
    const std::size_t equals = argument.rfind('=');
    Beat_text beat{argument.substr(0, equals),
                   equals == std::string::npos ? argument : argument.substr(equals + 1)};
    if (beat.text.empty() || !is_one_word(beat.label)) {
        usage_error("-b " + quoted(argument) + ": a text and a label of one word expected");
    }
    return beat;
}

// A number where the argument is all digits, a name otherwise.
Signal_choice signal_choice_of(const std::string& argument)
{
    Signal_choice choice;
    if (!argument.empty() && argument.find_first_not_of("0123456789") != std::string::npos) {
        choice.name = argument;
        return choice;
    }
    const char* const end = argument.data() + argument.size();
    const auto [ptr, error] = std::from_chars(argument.data(), end, choice.number);
    if (error != std::errc() || ptr != end || choice.number < 1) {
        usage_error("-c " + quoted(argument) + ": a signal number from 1, or a signal's name, expected");
    }
    return choice;
}

// A rate of samples per second: a number above 0.
double beats_rate_of(const std::string& argument)
{
    double rate = 0;
    const char* const end = argument.data() + argument.size();
    const auto [ptr, error] = std::from_chars(argument.data(), end, rate);
    if (error != std::errc() || ptr != end || !(rate > 0) || !std::isfinite(rate)) {
        usage_error("--beats-rate " + quoted(argument) + ": a rate above 0 expected");
    }
    return rate;
}

Options options_of(int argc, char** argv)
{
    Options options;
    // Values of their own, apart from every short option's: getopt_long gives
    // a long option's value as optopt when it is given an argument it does
    // not take.
    enum {
        resample_option = 1000,
        help_option,
        version_option,
        detect_option,
        beats_option,
        beats_rate_option
    };
    const option long_options[] = {
        {"resample", no_argument, nullptr, resample_option},
        {"detect", no_argument, nullptr, detect_option},
        {"beats", required_argument, nullptr, beats_option},
        {"beats-rate", required_argument, nullptr, beats_rate_option},
        {"help", no_argument, nullptr, help_option},
        {"version", no_argument, nullptr, version_option},
        {nullptr, 0, nullptr, 0},
    };
    opterr = 0; // the messages are the program's own
    for (int c = 0; (c = getopt_long(argc, argv, ":c:a:b:o:h", long_options, nullptr)) != -1;) {
        const std::string argument = optarg != nullptr ? optarg : "";
        switch (c) {
        case 'c':
            options.signal = signal_choice_of(argument);
            break;
        case 'a':
            if (argument.empty() || argument.find('/') != std::string::npos) {
                usage_error("-a " + quoted(argument) + ": an annotator name expected");
            }
            options.annotator = argument;
            break;
        case 'b':
            options.beat_texts.push_back(beat_text_of(argument));
            break;
        case 'o':
            options.dir = argument;
            break;
        case resample_option:
            options.resample = true;
            break;
        case detect_option:
            options.detect = true;
            break;
        case beats_option:
            if (argument.empty()) {
                usage_error("--beats needs a file");
            }
            options.beats = argument;
            break;
        case beats_rate_option:
            options.beats_rate = beats_rate_of(argument);
            break;
        case 'h':
        case help_option:
            exit_printing(usage_text);
        case version_option:
            exit_printing(version_text());
        case ':':
            if (optopt >= resample_option) {
                usage_error("option " + quoted(argv[optind - 1]) + " needs an argument");
            }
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
    if (options.detect && !options.beats.empty()) {
        usage_error("--detect and --beats are two sources of the beats: one expected");
    }
    if (options.beats_rate > 0 && options.beats.empty()) {
        usage_error("--beats-rate is the rate of a --beats file's sample numbers, and there is none");
    }
    if ((options.detect || !options.beats.empty()) &&
        (!options.annotator.empty() || !options.beat_texts.empty())) {
        usage_error(std::string(options.detect ? "--detect" : "--beats") +
                    " takes the beats from elsewhere than the record's annotations, which -a and -b choose");
    }
    if (optind == argc) {
        usage_error("no record given");
    }
    if (argc - optind > 1) {
        usage_error("one record expected, not " + std::to_string(argc - optind));
    }
    options.record = argv[optind];
    // An MIT record by its header's path or by its name; messages name the
    // header.
    if (const std::optional<std::string> header = mit_header_of(options.record)) {
        options.record = *header;
        options.mit = true;
    }
    if (options.mit && !options.beat_texts.empty()) {
        usage_error("-b is for EDF+/BDF+ files, and " + options.record + " is an MIT header");
    }
    if (!options.mit && !options.annotator.empty()) {
        usage_error("-a is for MIT records, and " + options.record +
                    " is not an MIT record (NAME or NAME.hea)");
    }
    return options;
}

void import(const Options& options)
{
    // A database's folder (PhysioNet's list of its records, RECORDS, lies
    // there) is no record's: the two files among the database's would be
    // measured as a record of their own by beat-amplitude-batch.
    if (options.dir.empty() && access("RECORDS", F_OK) == 0) {
        std::string name = options.record.substr(options.record.rfind('/') + 1);
        name = name.substr(0, name.rfind('.'));
        throw Import_error("the current folder holds RECORDS, a database's list of records: name a folder "
                           "for the record's two files with -o DIR (-o " +
                           (name.empty() ? std::string("DIR") : name) + ")");
    }
    if (!options.mit) {
        if (const std::optional<std::string> header = mit_header_naming(options.record)) {
            throw Import_error(options.record + ": an MIT signal file; give the record's header, " + *header +
                               ", or its name, " + header->substr(0, header->rfind('.')));
        }
    }
    // Beats from the detector or a beat file need no annotations (an empty
    // annotator reads none).
    const bool own_beats = options.detect || !options.beats.empty();
    Record record = options.mit
                        ? read_mit_record(options.record, options.signal,
                                          own_beats                   ? ""
                                          : options.annotator.empty() ? "atr"
                                                                      : options.annotator)
                        : read_edf_record(options.record, options.signal, options.beat_texts, !own_beats);
    Beat_file beat_file; // the labels of its beats, while the record is written
    if (options.detect) {
        detect_beats(record, options.record);
    } else if (!options.beats.empty()) {
        hold_samples(record);
        beat_file = read_beat_file(options.beats, options.beats_rate, record,
                                   static_cast<long long>(record.samples.size()));
        record.beats = std::move(beat_file.beats);
        record.ticks_per_second = beat_file.ticks_per_second;
    }
    if (record.rate != measurement_rate) {
        if (!options.resample) {
            throw Import_error(options.record + ": sampled at " + number_text(record.rate) +
                               " Hz; the measurement needs 360 samples per second (use --resample)");
        }
        resample_to_measurement_rate(record, options.record);
    }
    write_inputs(options.dir, record);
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
    const Options options = options_of(argc, argv);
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
        report_error(printable(options.record) + ": out of memory");
    } catch (const std::exception& error) {
        report_error(printable(options.record) + ": " + printable(error.what()));
    }
    return 1;
}
