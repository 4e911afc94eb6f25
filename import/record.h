#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

// The rate at which beat-amplitude measures: its 45 ms and 105 ms are 16 and
// 37 samples at this rate only.
constexpr double measurement_rate = 360;

// One beat of a record, as a reader takes it and the beat list gives it
// (the program's Beats is a beat list's line as it reads it). A record can
// hold millions: a beat holds no string of its own.
struct Record_beat {
    long long sample = 0;
    long long time = 0; // from the record's start, in the record's ticks
    // The record's own short code (N, V, ...; one word), in a table of the
    // program's or in the text of an option: either outlives the record.
    const char* label = nullptr;
    int subtype = 0;
};

// A block of a signal's samples, in order: their values, or, from a reader
// that has made the value of each code of a narrow format once, their codes
// in that table, which is the same for every block of the signal, so that
// what is made of each value can be made once for each code.
struct Sample_block {
    std::size_t count = 0;
    const float* values = nullptr;                   // where set, the values
    const std::uint16_t* codes = nullptr;            // otherwise, their codes
    const std::vector<float>* code_values = nullptr; // and the value of each code
};

// Takes a signal's samples in order, a block at a time.
using Sample_blocks = std::function<void(const Sample_block& block)>;

// What a reader takes from a record: one signal, in the record's physical
// unit, and its beats in time order.
struct Record {
    // What was read, for the description of a measurement: the signal's
    // number from 1 and name (an MIT signal's description, an EDF label),
    // its unit, the rate it was recorded at (where it was resampled) and
    // where the beats came from.
    int signal_number = 0;
    std::string signal_name;
    std::string unit;
    double recorded_rate = 0;
    std::string beat_source;
    double rate = 0;             // samples per second
    double ticks_per_second = 0; // of the beats' times: an MIT record's rate, EDFlib's time unit
    std::vector<float> samples;
    // Where set, the signal is not in `samples` but decoded as it is written,
    // so that a day's record is not held whole: it passes its samples to its
    // argument, and throws Import_error where reading them fails.
    std::function<void(const Sample_blocks& take)> stream_samples;
    std::size_t sample_count = 0; // where streamed: of the samples it passes
    std::vector<Record_beat> beats;
    // The labels of a beat file that are no standard label: the beats point
    // into them, and a set's moves keep its strings where they are.
    std::set<std::string> labels;
};

// Takes a streamed record's signal into its `samples`, where it is then held
// whole; a record held already is left as it is.
inline void hold_samples(Record& record)
{
    if (!record.stream_samples) {
        return;
    }
    record.samples.clear();
    record.samples.reserve(record.sample_count);
    record.stream_samples([&record](const Sample_block& block) {
        if (block.values != nullptr) {
            record.samples.insert(record.samples.end(), block.values, block.values + block.count);
            return;
        }
        for (std::size_t i = 0; i < block.count; ++i) {
            record.samples.push_back((*block.code_values)[block.codes[i]]);
        }
    });
    record.stream_samples = nullptr;
}

// A record that cannot be imported. The message names the file at fault:
// "FILE: reason" or "FILE:LINE: reason".
struct Import_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs `read`, whose memory is for the file `path`: running out of it is
// that file's error.
template <typename Read> auto reading(const std::string& path, const Read& read)
{
    try {
        return read();
    } catch (const std::bad_alloc&) {
        throw Import_error(path + ": out of memory");
    }
}
