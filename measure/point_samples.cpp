/*
 * Picks each beat's two samples out of a signal that arrives in consecutive blocks. points_of
 * sorts an index of the beats where needed, and take then moves two cursors through it, one for
 * the early points and one for the late, neither of them going back. Blocks have to come in signal
 * order without gaps, since sample_count, the total so far, is the next block's starting index.
 * What is_inside answers is final only after the last block.
 */
#include "point_samples.h"

#include <algorithm>
#include <numeric>
#include <utility>

#include "inputs_writer.h"

namespace {

// Gives the samples of the next `count` of the signal, sample(i) the block's
// i-th, to the beats whose points lie among them.
template <typename Sample> void take(Point_samples& points, std::size_t count, const Sample& sample)
{
    const auto base = static_cast<std::int64_t>(points.sample_count);
    const std::int64_t end = base + static_cast<std::int64_t>(count);
    const std::size_t beats = points.beats.size();
    const auto beat_at = [&points](std::size_t i) {
        return points.order.empty() ? i : std::size_t{points.order[i]};
    };
    // A point before the signal's start (a negative index) is passed by.
    const auto pick = [&](std::size_t& next, std::vector<float>& samples, auto index_of) {
        for (; next < beats; ++next) {
            const std::size_t k = beat_at(next);
            const std::int64_t index = index_of(points.beats[k]);
            // With base 1000 and end 1500, index 1200 takes sample(200), while 1500 stops the
            // cursor until the next block. Stopping at the first such beat is right because
            // positions rise along the order.
            if (index >= end) {
                break;
            }
            if (index >= base) {
                samples[k] = sample(static_cast<std::size_t>(index - base));
            }
        }
    };
    pick(points.next_early, points.early, [](const Beats& beat) { return early_index(beat); });
    pick(points.next_late, points.late, [](const Beats& beat) { return late_index(beat); });
    points.sample_count += count;
}

} // namespace

Point_samples points_of(std::vector<Beats> beats)
{
    Point_samples points;
    const auto by_position = [](const Beats& a, const Beats& b) { return a.position < b.position; };
    // Only indices are sorted, so beat k keeps its place in early and late: positions 300, 100,
    // 200 give the order 1, 2, 0.
    if (!std::is_sorted(beats.begin(), beats.end(), by_position)) {
        points.order.resize(beats.size());
        std::iota(points.order.begin(), points.order.end(), std::uint32_t{0});
        std::stable_sort(
            points.order.begin(), points.order.end(),
            [&beats](std::uint32_t a, std::uint32_t b) { return beats[a].position < beats[b].position; });
    }
    points.early.resize(beats.size());
    points.late.resize(beats.size());
    points.beats = std::move(beats);
    return points;
}

void take_block(Point_samples& points, const Sample_block& block)
{
    if (block.values != nullptr) {
        const float* const values = block.values;
        take(points, block.count, [values](std::size_t i) { return sample_as_read(values[i]); });
        return;
    }
    // A code table is made once for its signal: each code's sample made once.
    if (points.code_values != block.code_values) {
        // The table is recognised by its address, so its contents have to stay unchanged while
        // blocks refer to it.
        points.code_samples.resize(block.code_values->size());
        std::transform(block.code_values->begin(), block.code_values->end(), points.code_samples.begin(),
                       sample_as_read);
        points.code_values = block.code_values;
    }
    const std::uint16_t* const codes = block.codes;
    const float* const samples = points.code_samples.data();
    take(points, block.count, [codes, samples](std::size_t i) { return samples[codes[i]]; });
}

void take_read_samples(Point_samples& points, const std::vector<float>& samples)
{
    take(points, samples.size(), [&samples](std::size_t i) { return samples[i]; });
}

bool is_inside(const Point_samples& points, std::size_t k)
{
    const Beats& beat = points.beats[k];
    // Two tests suffice, as the early point comes before the late one.
    return early_index(beat) >= 0 && late_index(beat) < static_cast<std::int64_t>(points.sample_count);
}
