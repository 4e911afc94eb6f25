/*
 * Fixes the conversion of milliseconds to samples at 360 a second, and the two points measured
 * after each beat. Both tests go to the ends of the 32-bit range, where the product or the sum
 * needs 64 bits and arithmetic in 32 would overflow.
 */
#include "beats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

TEST(MsToSamples, TruncatesTowardZeroAt360PerSecond)
{
    // Each result is ms * 360 / 1000 with the fraction dropped. 45 gives 16.2, so 16; -45 gives
    // -16, where rounding down would give -17.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {45, 16},
        {105, 37},
        {1000, 360},
        {2, 0},
        {0, 0},
        {-45, -16},
        {-2, 0},
        {5965232, 2147483}, // the last argument whose product fits in 32 bits
        {std::numeric_limits<std::int32_t>::max(), 773094112},
        {std::numeric_limits<std::int32_t>::min(), -773094113},
    };
    for (const auto& [ms, samples] : cases) {
        EXPECT_EQ(ms_to_samples(ms), samples) << ms << " ms";
    }
}

TEST(MeasurementPoints, Lie16And37SamplesAfterTheBeat)
{
    // The points are the position plus 16 and plus 37, the samples of 45 and 105 ms. The largest
    // position gives 2147483647 + 16 = 2147483663, past 32 bits, hence the 64-bit pairs.
    const std::pair<std::int32_t, std::pair<std::int64_t, std::int64_t>> cases[] = {
        {0, {16, 37}},
        {300, {316, 337}},
        {-16, {0, 21}},
        {-37, {-21, 0}},
        {std::numeric_limits<std::int32_t>::max(), {2147483663LL, 2147483684LL}},
        {std::numeric_limits<std::int32_t>::min(), {-2147483632LL, -2147483611LL}},
    };
    // Only the position counts: the other two columns, however far from it,
    // move neither point.
    const std::pair<std::int32_t, std::int32_t> other_columns[] = {
        {0, 0},
        {1, 2},
        {std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min()},
        {-1000, 1000},
    };
    for (const auto& [position, points] : cases) {
        for (const auto& [col0, col2] : other_columns) {
            Listed_beat beat;
            beat.col0 = col0;
            beat.col2 = col2;
            beat.position = position;
            EXPECT_EQ(early_index(beat), points.first) << position << " with " << col0 << ", " << col2;
            EXPECT_EQ(late_index(beat), points.second) << position << " with " << col0 << ", " << col2;
        }
    }
}

} // namespace
