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
#include "edf_annotations.h"
#include "edf_header_fields.h"
#include "input_file.h"
#include "messages.h"
#include "nearest_sample.h"
#include "parse_number.h"
#include "sign_extend.h"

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

constexpr const char* damaged = "not an EDF+ or BDF+ file, or a damaged one";

// The whole of a header field, a number padded with spaces; -1 where it is
// none.
long long header_number(std::string_view field)
{
    field = field.substr(0, field.find_last_not_of(' ') + 1);
    long long value = -1;
    const auto [ptr, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    return error == std::errc() && ptr == field.data() + field.size() ? value : -1;
}

// Where a signal's samples lie in the data records of its file.
struct Signal_place {
    std::uint64_t header_bytes = 0; // before the first data record
    std::uint64_t record_bytes = 0; // of a data record, of every signal
    std::uint64_t offset = 0;       // of the signal's samples in a data record
    std::uint64_t sample_bytes = 2; // EDF's; BDF's are 3
    std::vector<Annotation_signal> annotation_signals;
};

// The place of EDFlib's signal `signal`, which counts the signals that are
// not annotation signals, from the file's own header. Throws where that
// header does not describe the signal as EDFlib read it.
Signal_place signal_place(const Input_file& file, const edf_hdr_struct& header, int signal,
                          const std::string& path)
{
    std::string fixed(edf_header_record_size, '\0');
    read_at(file, fixed.data(), fixed.size(), 0, path);
    const long long signals = header_number(std::string_view(fixed).substr(252, 4));
    if (signals <= 0 || static_cast<std::uint64_t>(signals) >= file.size / edf_header_record_size) {
        throw Import_error(path + ": " + damaged);
    }
    const auto count = static_cast<std::size_t>(signals);
    std::string fields(count * edf_header_record_size, '\0');
    read_at(file, fields.data(), fields.size(), edf_header_record_size, path);
    const bool plus =
        header.filetype == EDFLIB_FILETYPE_EDFPLUS || header.filetype == EDFLIB_FILETYPE_BDFPLUS;
    Signal_place place;
    place.header_bytes = (count + 1) * edf_header_record_size;
    place.sample_bytes =
        header.filetype == EDFLIB_FILETYPE_BDF || header.filetype == EDFLIB_FILETYPE_BDFPLUS ? 3 : 2;
    // Each signal's label (16 bytes), and after the fields before it (216
    // bytes of each signal), its samples in a data record (8).
    int ordinary = 0;
    bool found = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view label = std::string_view(fields).substr(16 * i, 16);
        const long long samples = header_number(std::string_view(fields).substr(216 * count + 8 * i, 8));
        if (samples <= 0) {
            throw Import_error(path + ": " + damaged);
        }
        const std::uint64_t bytes = static_cast<std::uint64_t>(samples) * place.sample_bytes;
        if (!plus || (label.rfind("EDF Annotations", 0) != 0 && label.rfind("BDF Annotations", 0) != 0)) {
            if (ordinary == signal) {
                found = samples == header.signalparam[signal].smp_in_datarecord;
                place.offset = place.record_bytes;
            }
            ++ordinary;
        } else {
            place.annotation_signals.push_back({place.record_bytes, bytes});
        }
        place.record_bytes += bytes;
    }
    if (!found || ordinary != header.edfsignals) {
        throw Import_error(path + ": " + damaged);
    }
    return place;
}

// How the signal's samples are read: where they lie, and the header's
// linear map from its digital range to its physical one. EDFlib's own
// reading sets a sample outside the digital range to the range's end, which
// would change a record's values unsaid; the map applies to any value.
struct Signal_reading {
    Signal_place place;
    double units_per_bit = 1; // as EDFlib's header describes it
    double offset = 0;        // the digital offset
    std::size_t per_record = 0;
    std::uint64_t records = 0;
};

float physical_value(const Signal_reading& reading, int digital)
{
    return nearest_float(reading.units_per_bit * (reading.offset + digital));
}

// Passes the signal's samples to `take` in order, a MiB of whole data
// records (or one) at a time. EDF's 16-bit samples go as their codes, each
// less -32768, with the value of each made once; BDF's as their values.
void stream_signal_samples(const Input_file& file, const Signal_reading& reading, const std::string& path,
                           const Sample_blocks& take)
{
    const Signal_place& place = reading.place;
    const std::uint64_t records_read = std::max<std::uint64_t>(1, (1U << 20U) / place.record_bytes);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(records_read * place.record_bytes));
    const std::size_t block_samples = static_cast<std::size_t>(records_read) * reading.per_record;
    const bool wide = place.sample_bytes == 3;
    std::vector<float> values(wide ? block_samples : 0);
    std::vector<std::uint16_t> codes(wide ? 0 : block_samples);
    std::vector<float> of_code(wide ? 0 : std::size_t{1} << 16U);
    for (std::size_t code = 0; code < of_code.size(); ++code) {
        of_code[code] = physical_value(reading, static_cast<int>(code) - 32768);
    }
    for (std::uint64_t first = 0; first < reading.records; first += records_read) {
        const std::uint64_t n = std::min(records_read, reading.records - first);
        read_at(file, bytes.data(), static_cast<std::size_t>(n * place.record_bytes),
                place.header_bytes + first * place.record_bytes, path);
        const std::size_t count = static_cast<std::size_t>(n) * reading.per_record;
        for (std::uint64_t k = 0; k < n; ++k) {
            const unsigned char* at = bytes.data() + k * place.record_bytes + place.offset;
            const std::size_t start = static_cast<std::size_t>(k) * reading.per_record;
            if (wide) {
                for (std::size_t i = 0; i < reading.per_record; ++i, at += 3) {
                    const std::uint32_t low = at[0] | static_cast<std::uint32_t>(at[1]) << 8U |
                                              static_cast<std::uint32_t>(at[2]) << 16U;
                    values[start + i] = physical_value(reading, sign_extend(low, 24));
                }
            } else {
                // Little-endian two's complement, less -32768: the high
                // byte's top bit flipped.
                for (std::size_t i = 0; i < reading.per_record; ++i, at += 2) {
                    codes[start + i] =
                        static_cast<std::uint16_t>((at[0] | static_cast<unsigned>(at[1]) << 8U) ^ 0x8000U);
                }
            }
        }
        take(wide ? Sample_block{count, values.data()}
                  : Sample_block{count, nullptr, codes.data(), &of_code});
    }
}

} // namespace

Record open_edf_record(const std::string& path, const Signal_choice& choice,
                       const std::vector<Beat_text>& beat_texts, bool beats_needed)
{
    // The system's reason, where the file cannot be read at all. The signal
    // is read from it after this returns.
    const auto input = std::make_shared<const Input_file>(open_input_file(path));
    if (input->size < edf_header_record_size) {
        throw Import_error(path + ": too short for an EDF+ or BDF+ header");
    }
    const auto header = std::make_unique<edf_hdr_struct>();
    if (edfopen_file_readonly(path.c_str(), header.get(), EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) {
        std::string reason = open_error_reason(header->filetype);
        if (header->filetype == EDFLIB_FILE_CONTAINS_FORMAT_ERRORS) {
            if (const std::string fault = edf_header_fault(*input, path); !fault.empty()) {
                reason += ": " + fault;
            }
        }
        throw Import_error(path + ": " + reason);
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
    Signal_reading reading;
    reading.place = signal_place(*input, *header, signal, path);
    reading.units_per_bit =
        (parameters.phys_max - parameters.phys_min) / (parameters.dig_max - parameters.dig_min);
    reading.offset = parameters.phys_max / reading.units_per_bit - parameters.dig_max;
    reading.per_record = static_cast<std::size_t>(parameters.smp_in_datarecord);
    reading.records = static_cast<std::uint64_t>(header->datarecords_in_file);
    record.sample_count = static_cast<std::size_t>(count);
    record.stream_samples = [input, reading, path](const Sample_blocks& take) {
        stream_signal_samples(*input, reading, path, take);
    };

    Edf_records records;
    records.header_bytes = reading.place.header_bytes;
    records.record_bytes = reading.place.record_bytes;
    records.count = reading.records;
    records.duration = header->datarecord_duration;
    records.annotation_signals = reading.place.annotation_signals;
    std::string text; // the annotation's, ended by a NUL for the label tables
    // The first beat outside the signal, told once the lists are all read:
    // a damaged list comes first.
    std::string outside;
    const std::uint64_t annotations =
        read_edf_annotations(*input, records, path, [&](long long onset, std::string_view annotation) {
            text.assign(annotation);
            const char* const label = beat_label(text.c_str(), beat_texts);
            if (label == nullptr) {
                return;
            }
            if (onset < 0 || onset >= duration) {
                if (outside.empty()) {
                    outside = path + ": beat annotation " + quoted(text) + " at " + seconds_text(onset) +
                              " is outside the signal (0 to " + seconds_text(duration) + ")";
                }
                return;
            }
            // A beat in the last half-sample rounds to just past the end.
            const long long sample =
                std::min(nearest_sample(onset, static_cast<double>(header->datarecord_duration),
                                        parameters.smp_in_datarecord),
                         count - 1);
            record.beats.push_back({sample, onset, label, 0});
        });
    if (!outside.empty()) {
        throw Import_error(outside);
    }
    if (record.beats.empty() && beats_needed) {
        throw Import_error(path + ": no beat annotations among its " + std::to_string(annotations));
    }
    // By onset, so that the seconds never go back where two beats round to
    // one sample.
    std::stable_sort(record.beats.begin(), record.beats.end(),
                     [](const Record_beat& a, const Record_beat& b) { return a.time < b.time; });
    return record;
}

Record read_edf_record(const std::string& path, const Signal_choice& choice,
                       const std::vector<Beat_text>& beat_texts, bool beats_needed)
{
    Record record = open_edf_record(path, choice, beat_texts, beats_needed);
    hold_samples(record);
    return record;
}
