#include "beats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

TEST(MsToSamples, TruncatesTowardZeroAt360PerSecond)
{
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
    const std::pair<std::int32_t, std::pair<std::int64_t, std::int64_t>> cases[] = {
        {0, {16, 37}},
        {300, {316, 337}},
        {-16, {0, 21}},
        {-37, {-21, 0}},
        {std::numeric_limits<std::int32_t>::max(), {2147483663LL, 2147483684LL}},
        {std::numeric_limits<std::int32_t>::min(), {-2147483632LL, -2147483611LL}},
    };
    for (const auto& [position, points] : cases) {
        Beats beat;
        beat.col0 = 1;
        beat.col2 = 2;
        beat.position = position;
        EXPECT_EQ(early_index(beat), points.first) << position;
        EXPECT_EQ(late_index(beat), points.second) << position;
        EXPECT_EQ(beat.position, position);
        EXPECT_EQ(beat.col0, 1);
        EXPECT_EQ(beat.col2, 2);
    }
}

} // namespace
