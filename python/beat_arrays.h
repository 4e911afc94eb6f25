#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "point_samples.h"
#include "record.h"
#include "record_request.h"

// The record the request names, as read_requested_record reads it, with its
// whole signal in `samples`: the values beat-amplitude-import writes.
// Throws Import_error.
Record read_whole_record(const Record_request& request);

// The points of beats at `positions`, ready to take their signal; a
// position beyond a 32-bit number, as beat-amplitude reads one, lies outside
// any signal.
Point_samples points_at(const std::int64_t* positions, std::size_t count);

// The beats measured: the index of each among the positions, and its
// amplitude, the difference of its two samples in single precision; the
// beats whose points lie outside the signal are left out.
struct Amplitudes {
    std::vector<std::int64_t> measured;
    std::vector<float> amplitude;
    std::vector<std::int64_t> left_out;
};

// The amplitudes of the beats whose signal `points` has taken.
Amplitudes amplitudes_of(const Point_samples& points);
