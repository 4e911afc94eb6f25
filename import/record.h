#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The rate at which beat-amplitude measures: its 45 ms and 105 ms are 16 and
// 37 samples at this rate only.
constexpr double measurement_rate = 360;

// One beat as the beat list gives it. A record can hold millions: a beat
// holds no string of its own.
struct Beat {
    long long sample = 0;
    long long time = 0; // from the record's start, in the record's ticks
    // The record's own short code (N, V, ...; one word), in a table of the
    // program's or in the text of an option: either outlives the record.
    const char* label = nullptr;
    int subtype = 0;
};

// What a reader takes from a record: one channel, in the record's physical
// unit, and its beats in time order.
struct Record {
    double rate = 0;             // samples per second
    double ticks_per_second = 0; // of the beats' times: an MIT record's rate, EDFlib's time unit
    std::vector<float> samples;
    std::vector<Beat> beats;
};

// A record that cannot be imported. The message names the file at fault:
// "FILE: reason" or "FILE:LINE: reason".
struct Import_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "PATH: " and the system's reason for the current errno.
std::string system_error_message(const std::string& path);

// The low `bits` bits of `value` (1 to 32) as the two's-complement number
// they hold: a sample, a time step or a checksum of an MIT record.
inline std::int32_t sign_extend(std::uint32_t value, int bits)
{
    const std::int64_t sign = std::int64_t{1} << (bits - 1);
    return static_cast<std::int32_t>((static_cast<std::int64_t>(value & (2 * sign - 1)) ^ sign) - sign);
}

// The shortest text that reads back as `value`, for a message: "360", "0.5".
std::string number_text(double value);

// `text` in single quotes, with bytes that are not printable ASCII written
// as \ooo (octal) and anything past 40 bytes left out, for a message.
std::string quoted(std::string_view text);

// `text` with its control bytes (below 32, and 127) written as \ooo: a
// message whose names come from a record, made safe for a terminal.
std::string printable(std::string_view text);
