#include "edf_record.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string_view>

#include <edflib.h>

#include "beat_codes.h"
#include "input_file.h"
#include "messages.h"
#include "nearest_sample.h"
#include "parse_number.h"

namespace {

// The header's first record, before those of the signals.
constexpr std::uint64_t edf_header_record_size = 256;

std::string open_error_reason(int code)
{
    switch (code) {
    case EDFLIB_MALLOC_ERROR:
        return "out of memory";
    case EDFLIB_FILE_CONTAINS_FORMAT_ERRORS:
        return "not an EDF+ or BDF+ file, or a damaged one";
    case EDFLIB_MAXFILES_REACHED:
        return "too many files open";
    case EDFLIB_FILE_READ_ERROR:
        return "read error";
    case EDFLIB_FILE_IS_DISCONTINUOUS:
        return "a discontinuous record (EDF+D or BDF+D) is not supported";
    default:
        return "EDFlib cannot open it (error " + std::to_string(code) + ")";
    }
}

struct Edf_file {
    int handle;
    Edf_file(const Edf_file&) = delete;
    Edf_file& operator=(const Edf_file&) = delete;
    ~Edf_file()
    {
        edfclose_file(handle);
    }
};

// The label of a beat annotation, or nullptr for any other. The user's
// texts come first, so that they can label a standard one otherwise.
const char* beat_label(const char* text, const std::vector<Beat_text>& beat_texts)
{
    const auto found = std::find_if(beat_texts.begin(), beat_texts.end(),
                                    [text](const Beat_text& beat) { return beat.text == text; });
    if (found != beat_texts.end()) {
        return found->label.c_str();
    }
    return standard_beat_label(text);
}

std::string seconds_text(long long time)
{
    char text[64];
    const double seconds = static_cast<double>(time) / EDFLIB_TIME_DIMENSION;
    return std::string(text,
                       std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 4).ptr) +
           " s";
}

// EDFlib scales the digital samples to the physical range; a range that
// single precision cannot hold (a maximum of 1e300, or 1e999 read as
// infinity) makes every sample inf or nan: the header is damaged.
void check_physical_range(const edf_param_struct& parameters, int signal, const std::string& path)
{
    const struct {
        const char* field;
        double value;
    } ends[] = {{"physical maximum", parameters.phys_max}, {"physical minimum", parameters.phys_min}};
    for (const auto& end : ends) {
        if (!(std::fabs(end.value) <= FLT_MAX)) {
            // EDFlib's reading of the field's text, in as many digits as
            // the field has room for.
            char text[32];
            const char* const text_end =
                std::to_chars(text, text + sizeof text, end.value, std::chars_format::general, 6).ptr;
            throw Import_error(path + ": signal " + std::to_string(signal + 1) + ": " + end.field + " " +
                               std::string(static_cast<const char*>(text), text_end) + " is out of range");
        }
    }
}

} // namespace

Record read_edf_record(const std::string& path, const Signal_choice& choice,
                       const std::vector<Beat_text>& beat_texts)
{
    // The system's reason, where the file cannot be read at all.
    if (open_input_file(path).size < edf_header_record_size) {
        throw Import_error(path + ": too short for an EDF+ or BDF+ header");
    }
    const auto header = std::make_unique<edf_hdr_struct>();
    if (edfopen_file_readonly(path.c_str(), header.get(), EDFLIB_READ_ALL_ANNOTATIONS) != 0) {
        throw Import_error(path + ": " + open_error_reason(header->filetype));
    }
    const Edf_file file{header->handle};
    std::vector<std::string> labels;
    for (int i = 0; i < header->edfsignals; ++i) {
        const std::string label = header->signalparam[i].label;
        labels.push_back(label.substr(0, label.find_last_not_of(' ') + 1)); // EDF pads it with spaces
    }
    const int signal = static_cast<int>(chosen_signal(choice, labels, path));
    const edf_param_struct& parameters = header->signalparam[signal];
    const long long count = parameters.smp_in_file;
    if (count <= 0 || header->datarecord_duration <= 0) {
        throw Import_error(path + ": holds no samples of signal " + std::to_string(signal + 1));
    }
    check_physical_range(parameters, signal, path);
    long long duration = 0; // of the signal, in EDFlib's time unit
    if (__builtin_mul_overflow(header->datarecords_in_file, header->datarecord_duration, &duration)) {
        throw Import_error(path + ": " + std::to_string(header->datarecords_in_file) + " data records of " +
                           seconds_text(header->datarecord_duration) + " are too long a signal");
    }

    Record record;
    record.ticks_per_second = EDFLIB_TIME_DIMENSION;
    record.signal_number = signal + 1;
    record.signal_name = labels[static_cast<std::size_t>(signal)];
    const std::string unit = parameters.physdimension;
    record.unit = unit.substr(0, unit.find_last_not_of(' ') + 1);
    record.beat_source = "EDF+ annotations";
    // Samples per data record over the record's duration; exact where the
    // quotient is a whole number, as 360 is.
    record.rate = static_cast<double>(parameters.smp_in_datarecord) * EDFLIB_TIME_DIMENSION /
                  static_cast<double>(header->datarecord_duration);
    record.samples.reserve(static_cast<std::size_t>(count));
    std::vector<double> block(1U << 16U);
    while (static_cast<long long>(record.samples.size()) < count) {
        const long long rest = count - static_cast<long long>(record.samples.size());
        const int want = static_cast<int>(std::min<long long>(static_cast<long long>(block.size()), rest));
        const int got = edfread_physical_samples(file.handle, signal, want, block.data());
        if (got <= 0) {
            throw Import_error(path + ": read error");
        }
        for (int i = 0; i < got; ++i) {
            record.samples.push_back(nearest_float(block[static_cast<std::size_t>(i)]));
        }
    }

    for (long long i = 0; i < header->annotations_in_file; ++i) {
        edf_annotation_struct annotation{};
        if (edf_get_annotation(file.handle, static_cast<int>(i), &annotation) != 0) {
            throw Import_error(path + ": read error");
        }
        const char* const label = beat_label(annotation.annotation, beat_texts);
        if (label == nullptr) {
            continue;
        }
        if (annotation.onset < 0 || annotation.onset >= duration) {
            throw Import_error(path + ": beat annotation " + quoted(annotation.annotation) + " at " +
                               seconds_text(annotation.onset) + " is outside the signal (0 to " +
                               seconds_text(duration) + ")");
        }
        // A beat in the last half-sample rounds to just past the end.
        const long long sample =
            std::min(nearest_sample(annotation.onset, static_cast<double>(header->datarecord_duration),
                                    parameters.smp_in_datarecord),
                     count - 1);
        record.beats.push_back({sample, annotation.onset, label, 0});
    }
    if (record.beats.empty()) {
        throw Import_error(path + ": no beat annotations among its " +
                           std::to_string(header->annotations_in_file));
    }
    // By onset, so that the seconds never go back where two beats round to
    // one sample.
    std::stable_sort(record.beats.begin(), record.beats.end(),
                     [](const Beat& a, const Beat& b) { return a.time < b.time; });
    return record;
}
