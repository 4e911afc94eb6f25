#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "point_samples.h"
#include "record.h"
#include "sample_buffer.h"

// The record's whole signal, the values beat-amplitude-import writes: taken
// from its stream where it has one (which it then no longer has), or copied.
Sample_buffer whole_signal(Record& record);

// The beats measured: the index of each among the beats, and its amplitude,
// the difference of its two samples in single precision; the beats whose
// points lie outside the signal are left out.
struct Amplitudes {
    std::vector<std::int64_t> measured;
    std::vector<float> amplitude;
    std::vector<std::int64_t> left_out;
};

// Whether a beat's position is one beat-amplitude reads, a 32-bit number;
// any other lies outside every signal.
bool is_readable_position(std::int64_t position);

// The amplitudes of beats at `positions` in `signal`, whose samples are
// already as beat-amplitude reads them.
Amplitudes amplitudes_in(const float* signal, std::size_t size, const std::int64_t* positions,
                         std::size_t count);

// The points of beats at `positions`, ready to take their signal a block at
// a time.
Point_samples points_at(const std::int64_t* positions, std::size_t count);

// The amplitudes of the beats whose signal `points` has taken.
Amplitudes amplitudes_of(const Point_samples& points);
