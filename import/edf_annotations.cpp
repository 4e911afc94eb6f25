#include "edf_annotations.h"

#include <algorithm>
#include <limits>

#include <edflib.h>

#include "messages.h"
#include "record.h"

namespace {

constexpr char tal_end = '\x14';       // ends an onset, a duration or a text
constexpr char duration_mark = '\x15'; // ends an onset that a duration follows

// An onset's text: a sign, then digits with at most one point between them.
bool is_onset(std::string_view text)
{
    if (text.size() < 2 || (text[0] != '+' && text[0] != '-') || text[1] == '.' || text.back() == '.') {
        return false;
    }
    text.remove_prefix(1);
    return std::count(text.begin(), text.end(), '.') <= 1 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// A duration's text: digits with at most one point between them.
bool is_duration(std::string_view text)
{
    return !text.empty() && text[0] != '.' && text.back() != '.' &&
           std::count(text.begin(), text.end(), '.') <= 1 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
}

// An onset (is_onset) in EDFlib's time unit, its digits past the unit's
// dropped as EDFlib drops them; false where it is beyond half the range of a
// long long (some 14,000 years), so that onsets can be taken from each
// other.
bool onset_time(std::string_view text, long long& time)
{
    const bool negative = text[0] == '-';
    text.remove_prefix(1);
    const std::size_t point = std::min(text.find('.'), text.size());
    long long value = 0;
    for (std::size_t i = 0; i < point; ++i) {
        if (__builtin_mul_overflow(value, 10, &value) ||
            __builtin_add_overflow(value, text[i] - '0', &value)) {
            return false;
        }
    }
    constexpr long long most = std::numeric_limits<long long>::max() / 2;
    if (__builtin_mul_overflow(value, EDFLIB_TIME_DIMENSION, &value) || value > most) {
        return false;
    }
    long long unit = EDFLIB_TIME_DIMENSION / 10;
    for (std::size_t i = point + 1; i < text.size() && unit > 0; ++i, unit /= 10) {
        value += (text[i] - '0') * unit; // less than a unit in all
    }
    if (value > most) {
        return false;
    }
    time = negative ? -value : value;
    return true;
}

struct Reading {
    const Edf_records& records;
    const std::string& path;
    const Annotation_take& take;
    std::uint64_t record = 0; // from 0
    long long start = 0;      // the first record's time-keeping onset
    long long previous = 0;   // the record before's
    std::uint64_t count = 0;
};

[[noreturn]] void damaged(const Reading& reading, std::size_t signal, std::size_t byte,
                          const std::string& what)
{
    throw Import_error(reading.path + ": data record " + std::to_string(reading.record + 1) +
                       ", annotation signal " + std::to_string(signal + 1) + ", byte " +
                       std::to_string(byte + 1) + ": " + what);
}

long long checked_onset(const Reading& reading, std::size_t signal, std::size_t byte, std::string_view text)
{
    long long time = 0;
    if (!is_onset(text)) {
        damaged(reading, signal, byte, "bad onset " + quoted(text));
    }
    if (!onset_time(text, time)) {
        damaged(reading, signal, byte, "onset " + quoted(text) + " is out of range");
    }
    return time;
}

// The first list of the first annotation signal keeps the record's time:
// an onset and an empty text, the first within a second of the file's
// start, each other a record's duration after the one before.
void keep_time(Reading& reading, std::string_view bytes)
{
    const std::size_t end = bytes.find(tal_end);
    if (end == std::string_view::npos || end + 1 >= bytes.size() || bytes[end + 1] != tal_end ||
        !is_onset(bytes.substr(0, end))) {
        damaged(reading, 0, 0, "no time-keeping annotation list at its start");
    }
    const long long time = checked_onset(reading, 0, 0, bytes.substr(0, end));
    if (reading.record == 0) {
        if (time >= EDFLIB_TIME_DIMENSION) {
            damaged(reading, 0, 0, "the first record starts a second or more after the file");
        }
        reading.start = time;
    } else if (time - reading.previous != reading.records.duration) {
        damaged(reading, 0, 0, "the record does not start a record's duration after the one before");
    }
    reading.previous = time;
}

// Reads the lists of annotation signal `signal` of the current record: each
// "+onset[\x15duration]\x14[text\x14...]" and a NUL, NULs after the last.
void read_lists(Reading& reading, std::size_t signal, std::string_view bytes)
{
    if (bytes.back() != '\0') {
        damaged(reading, signal, bytes.size() - 1, "the annotation signal does not end in a NUL byte");
    }
    if (signal == 0) {
        keep_time(reading, bytes);
    }
    bool skip = signal == 0; // the time-keeping list's empty text
    bool onset_read = false;
    bool duration_open = false;
    long long onset = 0;
    std::size_t field = 0; // where the field being read begins
    std::size_t nuls = 0;  // in a row before the byte being read
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        if (c == '\0') {
            if (nuls == 0 && k > 0 && bytes[k - 1] != tal_end) {
                damaged(reading, signal, k, "an annotation list not ended by 0x14");
            }
            onset_read = false;
            duration_open = false;
            field = k + 1;
            ++nuls;
            continue;
        }
        if (nuls > 1) {
            damaged(reading, signal, k, "an annotation list after the NUL bytes that end them");
        }
        nuls = 0;
        if (c != tal_end && c != duration_mark) {
            continue;
        }
        const std::string_view text = bytes.substr(field, k - field);
        if (c == duration_mark && onset_read) {
            damaged(reading, signal, k, "a duration not right after its onset");
        }
        field = k + 1;
        if (!onset_read) {
            onset = checked_onset(reading, signal, k - text.size(), text);
            onset_read = true;
            duration_open = c == duration_mark;
        } else if (duration_open) {
            if (!is_duration(text)) {
                damaged(reading, signal, k - text.size(), "bad duration " + quoted(text));
            }
            duration_open = false;
        } else if (skip) {
            skip = false;
        } else {
            ++reading.count;
            reading.take(onset - reading.start, text.substr(0, EDFLIB_MAX_ANNOTATION_LEN));
        }
    }
}

} // namespace

std::uint64_t read_edf_annotations(const Input_file& file, const Edf_records& records,
                                   const std::string& path, const Annotation_take& take)
{
    Reading reading{records, path, take};
    if (records.annotation_signals.empty()) {
        return 0;
    }
    const std::uint64_t records_read = std::max<std::uint64_t>(1, (1U << 20U) / records.record_bytes);
    std::string bytes(static_cast<std::size_t>(records_read * records.record_bytes), '\0');
    for (std::uint64_t first = 0; first < records.count; first += records_read) {
        const std::uint64_t n = std::min(records_read, records.count - first);
        read_at(file, bytes.data(), static_cast<std::size_t>(n * records.record_bytes),
                records.header_bytes + first * records.record_bytes, path);
        for (std::uint64_t k = 0; k < n; ++k) {
            reading.record = first + k;
            const std::string_view record = std::string_view(bytes).substr(k * records.record_bytes);
            for (std::size_t s = 0; s < records.annotation_signals.size(); ++s) {
                const Annotation_signal& place = records.annotation_signals[s];
                read_lists(reading, s, record.substr(place.offset, place.bytes));
            }
        }
    }
    return reading.count;
}
