// The picking of the beats' samples from a signal passed in blocks: any
// order of beats, any cut of the blocks, gives each beat its two samples.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "beats.h"
#include "float_bits.h"
#include "point_samples.h"

namespace {

TEST(PointSamples, BeatsOutOfOrderOverBlocksOfEverySize)
{
    std::vector<float> signal(500);
    for (std::size_t i = 0; i < signal.size(); ++i) {
        signal[i] = static_cast<float>(i) / 4;
    }
    // Out of order, the same position twice, and beats outside the signal.
    const std::int32_t positions[] = {300, 10, 462, -16, 463, 10, 0, -17, 150, 449};
    std::vector<Beats> beats;
    for (const std::int32_t position : positions) {
        Beats beat;
        beat.position = position;
        beats.push_back(beat);
    }
    for (const std::size_t block : {1U, 7U, 21U, 22U, 100U, 500U}) {
        SCOPED_TRACE("blocks of " + std::to_string(block));
        Point_samples points = points_of(beats);
        for (std::size_t start = 0; start < signal.size(); start += block) {
            const std::vector<float> part(signal.begin() + static_cast<long>(start),
                                          signal.begin() +
                                              static_cast<long>(std::min(start + block, signal.size())));
            take_read_samples(points, part);
        }
        for (std::size_t k = 0; k < beats.size(); ++k) {
            const std::int64_t early = positions[k] + 16;
            const bool inside = early >= 0 && early + 21 < 500;
            ASSERT_EQ(is_inside(points, k), inside) << "beat " << k;
            if (inside) {
                EXPECT_EQ(float_bits(points.early[k]), float_bits(signal[static_cast<std::size_t>(early)]));
                EXPECT_EQ(float_bits(points.late[k]),
                          float_bits(signal[static_cast<std::size_t>(early + 21)]));
            }
        }
    }
}

} // namespace
