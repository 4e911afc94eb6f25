// The resampler's filter: linear phase with its delay compensated, the
// passband kept within its ripple and the stopband attenuated, on impulses
// and on tones swept across the band, from rates below and above 360.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "float_bits.h"
#include "polyphase.h"

namespace {

std::vector<float> converted(const Polyphase& filter, const std::vector<float>& input, long long count)
{
    std::vector<float> output;
    convert(
        filter,
        [&input](const Sample_blocks& take) {
            take({input.size(), input.data()});
        },
        count,
        [&output](const Sample_block& block) {
            output.insert(output.end(), block.values, block.values + block.count);
        });
    return output;
}

// The rates to 360 whose filters are tested: below, above, a binary fraction.
const double rates[] = {128, 250, 257, 500, 1000, 250.5};

// An impulse comes out centred on its own time and symmetric about it.
TEST(Polyphase, ImpulsesStayCentredAndSymmetric)
{
    for (const double rate : {250.0, 500.0, 1000.0}) {
        SCOPED_TRACE(rate);
        const auto filter = polyphase_between(rate, 360);
        ASSERT_TRUE(filter.has_value());
        // At input sample 5 x rate / 10, 0.5 s in: output sample 180.
        std::vector<float> input(static_cast<std::size_t>(rate), 0.0F);
        input[static_cast<std::size_t>(rate / 2)] = 1;
        const std::vector<float> output = converted(*filter, input, 360);
        ASSERT_EQ(output.size(), 360U);
        const auto peak = std::max_element(output.begin(), output.end()) - output.begin();
        EXPECT_EQ(peak, 180);
        for (int k = 1; k < 100; ++k) {
            EXPECT_NEAR(output[180 + static_cast<std::size_t>(k)], output[180 - static_cast<std::size_t>(k)],
                        1e-6);
        }
    }
}

// The largest amplitude of a unit tone of `frequency` Hz at `rate` after
// conversion to 360, and its largest error against the tone at the output's
// times, away from the ends.
struct Tone_out {
    double amplitude = 0;
    double error = 0;
};

Tone_out tone_through(const Polyphase& filter, double rate, double frequency)
{
    const auto seconds = 8;
    std::vector<float> input(static_cast<std::size_t>(rate * seconds));
    for (std::size_t n = 0; n < input.size(); ++n) {
        input[n] = static_cast<float>(std::sin(2 * M_PI * frequency * static_cast<double>(n) / rate));
    }
    const std::vector<float> output = converted(*&filter, input, 360LL * seconds);
    Tone_out out;
    for (std::size_t j = 360; j + 360 < output.size(); ++j) {
        const double expected = std::sin(2 * M_PI * frequency * static_cast<double>(j) / 360);
        out.amplitude = std::max(out.amplitude, std::fabs(static_cast<double>(output[j])));
        out.error = std::max(out.error, std::fabs(output[j] - expected));
    }
    return out;
}

// Tones to the passband's edge come out as they went in, at their times;
// tones from the stopband's edge to half the input rate are gone.
TEST(Polyphase, SweepKeepsThePassbandAndRemovesTheStopband)
{
    for (const double rate : rates) {
        SCOPED_TRACE(rate);
        const auto filter = polyphase_between(rate, 360);
        ASSERT_TRUE(filter.has_value());
        const double nyquist = std::min(rate, 360.0) / 2;
        for (double f = 0.5; f <= passband_edge * nyquist; f += nyquist / 40) {
            SCOPED_TRACE(f);
            EXPECT_LT(tone_through(*filter, rate, f).error, 2e-5);
        }
        // What the input holds above the lower rate's half: the output
        // cannot show it but aliased, or must not, where the input is the
        // lower rate, show its images.
        for (double f = stopband_edge * nyquist; f < rate / 2; f += nyquist / 40) {
            SCOPED_TRACE(f);
            EXPECT_LT(tone_through(*filter, rate, f).amplitude, 2e-5);
        }
    }
}

} // namespace

// Each output, bit for bit, is its taps' products summed in eight running
// sums, the sum of tap i and those 8, 16, ... on in sum i mod 8, and the
// eight added pairwise: the input streamed in uneven blocks, with zeros
// beyond either end, for output counts that leave outputs over.
TEST(Polyphase, EachOutputIsItsTapsSummedInEightRunningSums)
{
    for (const double rate : rates) {
        SCOPED_TRACE(rate);
        const auto filter = polyphase_between(rate, 360);
        ASSERT_TRUE(filter.has_value());
        std::vector<float> input(3001);
        std::uint32_t random = 31;
        for (float& sample : input) {
            random = random * 1664525U + 1013904223U;
            sample = static_cast<float>(random >> 20U) / 1000.0F - 2.0F;
        }
        for (const long long count : {4003LL, 4001LL, 4002LL, 7LL}) {
            std::vector<float> output;
            convert(
                *filter,
                [&input](const Sample_blocks& take) {
                    for (std::size_t at = 0, size = 1; at < input.size();
                         at += size, size = size * 3 % 101 + 1) {
                        take({std::min(size, input.size() - at), input.data() + at});
                    }
                },
                count,
                [&output](const Sample_block& block) {
                    output.insert(output.end(), block.values, block.values + block.count);
                });
            ASSERT_EQ(output.size(), static_cast<std::size_t>(count));
            for (long long j = 0; j < count; ++j) {
                const long long start = j * filter->down / filter->up;
                const auto phase = static_cast<std::size_t>(j * filter->down % filter->up);
                float sums[8] = {};
                for (std::size_t i = 0; i < filter->taps; ++i) {
                    const long long at = start - filter->reach + 1 + static_cast<long long>(i);
                    const float x = at < 0 || at >= static_cast<long long>(input.size())
                                        ? 0
                                        : input[static_cast<std::size_t>(at)];
                    sums[i % 8] += x * filter->coefficients[phase * filter->taps + i];
                }
                const float expected =
                    ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
                ASSERT_EQ(float_bits(output[static_cast<std::size_t>(j)]), float_bits(expected)) << j;
            }
        }
    }
}
