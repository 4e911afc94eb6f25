/*
 * Turns a record into one whole signal buffer, and beat positions into amplitudes. Amplitudes come
 * by two paths with the same rule: amplitudes_in indexes a signal held in memory, while points_at
 * prepares the beats, a caller passes the signal's blocks to them, and amplitudes_of then
 * subtracts. Both give the indices in rising order, each beat in just one of the two lists.
 */
#include "beat_arrays.h"

#include <algorithm>
#include <limits>
#include <utility>

Sample_buffer whole_signal(Record& record)
{
    Sample_buffer signal;
    if (record.stream_samples) {
        reserve(signal, record.sample_count);
        record.stream_samples([&signal](const Sample_block& block) { append_block(signal, block); });
        // The stream is dropped once it has been read, so a later call can't run it again.
        record.stream_samples = nullptr;
        finish(signal);
    } else {
        append_block(signal, {record.samples.size(), record.samples.data()});
        record.samples = {};
    }
    return signal;
}

bool is_readable_position(std::int64_t position)
{
    // The cast wraps a value that doesn't fit, so it no longer compares equal: 2147483648 becomes
    // -2147483648.
    return position == static_cast<std::int32_t>(position);
}

Amplitudes amplitudes_in(const float* signal, std::size_t size, const std::int64_t* positions,
                         std::size_t count)
{
    Amplitudes amplitudes;
    amplitudes.measured.reserve(count);
    amplitudes.amplitude.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        if (is_readable_position(positions[k])) {
            Beats beat;
            beat.position = static_cast<std::int32_t>(positions[k]);
            const std::int64_t early = early_index(beat);
            const std::int64_t late = late_index(beat);
            if (early >= 0 && late < static_cast<std::int64_t>(size)) {
                amplitudes.measured.push_back(static_cast<std::int64_t>(k));
                amplitudes.amplitude.push_back(signal[early] - signal[late]);
                continue;
            }
        }
        // Reached both by a position beyond 32 bits and by one whose points fall outside the
        // signal.
        amplitudes.left_out.push_back(static_cast<std::int64_t>(k));
    }
    return amplitudes;
}

Point_samples points_at(const std::int64_t* positions, std::size_t count)
{
    // A position beyond a 32-bit number stands as that number's bound: one
    // beyond, outside any signal.
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    std::vector<Beats> beats(count);
    for (std::size_t k = 0; k < count; ++k) {
        beats[k].position = static_cast<std::int32_t>(std::clamp(positions[k], low, high));
    }
    return points_of(std::move(beats));
}

Amplitudes amplitudes_of(const Point_samples& points)
{
    Amplitudes amplitudes;
    amplitudes.measured.reserve(points.beats.size());
    amplitudes.amplitude.reserve(points.beats.size());
    for (std::size_t k = 0; k < points.beats.size(); ++k) {
        // Samples not met were left at 0, so they are read only for a beat inside.
        if (is_inside(points, k)) {
            amplitudes.measured.push_back(static_cast<std::int64_t>(k));
            amplitudes.amplitude.push_back(points.early[k] - points.late[k]);
        } else {
            amplitudes.left_out.push_back(static_cast<std::int64_t>(k));
        }
    }
    return amplitudes;
}
