/*
 * Turns command-line options into a request for one record, then reads that record. Each option's
 * argument is checked on its own as it is taken into the request; once the options are all in,
 * choose_record checks them against each other and settles whether the record is MIT, which the
 * read relies on. The read opens the signal, replaces its beats where a detector or beat file is
 * asked for, and converts the rate last, so that the beats move with the signal. Mistakes in the
 * options throw Usage_error, and a record refused by the read throws Import_error.
 */
#include "record_request.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "beat_file.h"
#include "detected_beats.h"
#include "messages.h"
#include "mit_record.h"
#include "resample.h"

namespace {

bool is_one_word(const std::string& text)
{
    return !text.empty() && text.find_first_of(" \t\n\r\v\f") == std::string::npos;
}

} // namespace

Beat_text beat_text_of(const std::string& argument)
{
    // The last equals sign divides, so a text may hold others: "a=b=N" gives the text "a=b" and
    // the label "N". With none, the argument is both text and label, and so must itself be one
    // word.
    const std::size_t equals = argument.rfind('=');
    Beat_text beat{argument.substr(0, equals),
                   equals == std::string::npos ? argument : argument.substr(equals + 1)};
    if (beat.text.empty() || !is_one_word(beat.label)) {
        throw Usage_error("-b " + quoted(argument) + ": a text and a label of one word expected");
    }
    return beat;
}

Signal_choice signal_choice_of(const std::string& argument)
{
    Signal_choice choice;
    // One character other than a digit makes a name, so "-1" and "+2" are names. An empty argument
    // goes on to the number's parsing and is refused there.
    if (!argument.empty() && argument.find_first_not_of("0123456789") != std::string::npos) {
        choice.name = argument;
        return choice;
    }
    const char* const end = argument.data() + argument.size();
    const auto [ptr, error] = std::from_chars(argument.data(), end, choice.number);
    // Digits too many for the number's type set the error; "0" parses but falls below 1.
    if (error != std::errc() || ptr != end || choice.number < 1) {
        throw Usage_error("-c " + quoted(argument) +
                          ": a signal number from 1, or a signal's name, expected");
    }
    return choice;
}

std::string annotator_of(const std::string& argument)
{
    // Empty is refused because an empty annotator in the request means that -a was not given,
    // which the read takes as "atr".
    if (argument.empty() || argument.find('/') != std::string::npos) {
        throw Usage_error("-a " + quoted(argument) + ": an annotator name expected");
    }
    return argument;
}

std::string beat_file_of(const std::string& argument)
{
    if (argument.empty()) {
        throw Usage_error("--beats needs a file");
    }
    return argument;
}

double beats_rate_of(const std::string& argument)
{
    double rate = 0;
    const char* const end = argument.data() + argument.size();
    const auto [ptr, error] = std::from_chars(argument.data(), end, rate);
    // The parser accepts "inf" and "nan" too: the negated comparison refuses nan, isfinite refuses
    // infinity. In "250Hz" it stops before the end, which is refused as well.
    if (error != std::errc() || ptr != end || !(rate > 0) || !std::isfinite(rate)) {
        throw Usage_error("--beats-rate " + quoted(argument) + ": a rate above 0 expected");
    }
    return rate;
}

std::vector<option> long_options_with(std::initializer_list<option> own)
{
    // The null flag makes getopt_long return the last field, the value that take_import_option
    // switches on.
    std::vector<option> options = {
        {"resample", no_argument, nullptr, resample_option},
        {"detect", no_argument, nullptr, detect_option},
        {"beats", required_argument, nullptr, beats_option},
        {"beats-rate", required_argument, nullptr, beats_rate_option},
    };
    options.insert(options.end(), own);
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// A repeated -b adds a text, while a repeat of another option that takes an argument replaces the
// earlier one.
bool take_import_option(Record_request& request, int c, const std::string& argument)
{
    switch (c) {
    case 'c':
        request.signal = signal_choice_of(argument);
        return true;
    case 'a':
        request.annotator = annotator_of(argument);
        return true;
    case 'b':
        request.beat_texts.push_back(beat_text_of(argument));
        return true;
    case resample_option:
        request.resample = true;
        return true;
    case detect_option:
        request.detect = true;
        return true;
    case beats_option:
        request.beats = beat_file_of(argument);
        return true;
    case beats_rate_option:
        request.beats_rate = beats_rate_of(argument);
        return true;
    default:
        return false;
    }
}

std::string record_argument(int argc, char** argv, int first)
{
    if (first >= argc) {
        throw Usage_error("no record given");
    }
    if (argc - first > 1) {
        throw Usage_error("one record expected, not " + std::to_string(argc - first));
    }
    return argv[first];
}

void choose_record(Record_request& request, const std::string& record)
{
    if (request.detect && !request.beats.empty()) {
        throw Usage_error("--detect and --beats are two sources of the beats: one expected");
    }
    // A rate of 0 stands for an option not given, as beats_rate_of lets no 0 through.
    if (request.beats_rate > 0 && request.beats.empty()) {
        throw Usage_error("--beats-rate is the rate of a --beats file's sample numbers, and there is none");
    }
    if ((request.detect || !request.beats.empty()) &&
        (!request.annotator.empty() || !request.beat_texts.empty())) {
        throw Usage_error(std::string(request.detect ? "--detect" : "--beats") +
                          " takes the beats from elsewhere than the record's annotations, which -a and -b "
                          "choose");
    }
    request.record = record;
    // An MIT record by its header's path or by its name; messages name the
    // header.
    if (const std::optional<std::string> header = mit_header_of(record)) {
        request.record = *header;
        request.mit = true;
    }
    // These two checks have to follow the header's lookup, which decides the record's kind.
    if (request.mit && !request.beat_texts.empty()) {
        throw Usage_error("-b is for EDF+/BDF+ files, and " + request.record + " is an MIT header");
    }
    if (!request.mit && !request.annotator.empty()) {
        throw Usage_error("-a is for MIT records, and " + request.record +
                          " is not an MIT record (NAME or NAME.hea)");
    }
}

Record read_requested_record(const Record_request& request)
{
    if (!request.mit) {
        if (const std::optional<std::string> header = mit_header_naming(request.record)) {
            // The name offered is the header's without its extension: "100.hea" gives "100".
            throw Import_error(request.record + ": an MIT signal file; give the record's header, " + *header +
                               ", or its name, " + header->substr(0, header->rfind('.')));
        }
    }
    // Beats from the detector or a beat file need no annotations (an empty
    // annotator reads none).
    const bool own_beats = request.detect || !request.beats.empty();
    Record record = request.mit
                        ? open_mit_record(request.record, request.signal,
                                          own_beats                   ? ""
                                          : request.annotator.empty() ? "atr"
                                                                      : request.annotator)
                        : open_edf_record(request.record, request.signal, request.beat_texts, !own_beats);
    if (request.detect) {
        detect_beats(record, request.record);
        record.beat_source = "the QRS detector";
    } else if (!request.beats.empty()) {
        // A streamed record's samples are not in its vector, so their number comes from
        // sample_count.
        const std::size_t count = record.stream_samples ? record.sample_count : record.samples.size();
        Beat_file beat_file =
            read_beat_file(request.beats, request.beats_rate, record, static_cast<long long>(count));
        record.beats = std::move(beat_file.beats);
        // The beats' labels can point into this set, so it has to move into the record along with
        // them.
        record.labels = std::move(beat_file.labels);
        // The beats' times are in the file's ticks, and resampling places each beat by its time
        // and this rate.
        record.ticks_per_second = beat_file.ticks_per_second;
        record.beat_source = "beat file " + request.beats;
    }
    // An exact comparison: a rate of 360 passes with or without --resample, and any other needs
    // it.
    if (record.rate != measurement_rate) {
        if (!request.resample) {
            throw Import_error(request.record + ": sampled at " + number_text(record.rate) +
                               " Hz; the measurement needs 360 samples per second (use --resample)");
        }
        // Kept before the conversion, which sets the record's rate to 360.
        record.recorded_rate = record.rate;
        stream_at_measurement_rate(record, request.record);
    }
    return record;
}
