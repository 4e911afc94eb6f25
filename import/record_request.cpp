#include "record_request.h"

#include <charconv>
#include <optional>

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
    if (!argument.empty() && argument.find_first_not_of("0123456789") != std::string::npos) {
        choice.name = argument;
        return choice;
    }
    const char* const end = argument.data() + argument.size();
    const auto [ptr, error] = std::from_chars(argument.data(), end, choice.number);
    if (error != std::errc() || ptr != end || choice.number < 1) {
        throw Usage_error("-c " + quoted(argument) +
                          ": a signal number from 1, or a signal's name, expected");
    }
    return choice;
}

std::string annotator_of(const std::string& argument)
{
    if (argument.empty() || argument.find('/') != std::string::npos) {
        throw Usage_error("-a " + quoted(argument) + ": an annotator name expected");
    }
    return argument;
}

void choose_record(Record_request& request, const std::string& record)
{
    request.record = record;
    // An MIT record by its header's path or by its name; messages name the
    // header.
    if (const std::optional<std::string> header = mit_header_of(record)) {
        request.record = *header;
        request.mit = true;
    }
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
            throw Import_error(request.record + ": an MIT signal file; give the record's header, " + *header +
                               ", or its name, " + header->substr(0, header->rfind('.')));
        }
    }
    Record record = request.mit ? read_mit_record(request.record, request.signal,
                                                  request.annotator.empty() ? "atr" : request.annotator)
                                : read_edf_record(request.record, request.signal, request.beat_texts);
    if (record.rate != measurement_rate) {
        if (!request.resample) {
            throw Import_error(request.record + ": sampled at " + number_text(record.rate) +
                               " Hz; the measurement needs 360 samples per second (use --resample)");
        }
        resample_to_measurement_rate(record, request.record);
    }
    return record;
}
