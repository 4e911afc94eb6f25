#include "beat_arrays.h"

#include <algorithm>
#include <limits>
#include <utility>

Record read_whole_record(const Record_request& request)
{
    Record record = read_requested_record(request);
    if (!record.stream_samples) {
        return record;
    }
    std::vector<float> samples;
    record.stream_samples([&samples](const Sample_block& block) {
        const std::size_t start = samples.size();
        samples.resize(start + block.count);
        float* const out = samples.data() + start;
        if (block.values != nullptr) {
            std::copy_n(block.values, block.count, out);
            return;
        }
        const float* const values = block.code_values->data();
        for (std::size_t i = 0; i < block.count; ++i) {
            out[i] = values[block.codes[i]];
        }
    });
    record.samples = std::move(samples);
    record.stream_samples = nullptr;
    return record;
}

Point_samples points_at(const std::int64_t* positions, std::size_t count)
{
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
        if (is_inside(points, k)) {
            amplitudes.measured.push_back(static_cast<std::int64_t>(k));
            amplitudes.amplitude.push_back(points.early[k] - points.late[k]);
        } else {
            amplitudes.left_out.push_back(static_cast<std::int64_t>(k));
        }
    }
    return amplitudes;
}
