// The report's text of a difference, against a standard output stream's
// default writing of a float, which beat-amplitude uses.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "difference_text.h"
#include "float_bits.h"

namespace {

// Holds two ways of writing a float as text, difference_text into a caller's buffer and
// append_difference_text onto a string, to what an ostringstream prints. Fixed edge values go
// through the second only, then 600,000 generated ones go through both. One Difference_texts lives
// through both loops, so later calls meet whatever state earlier ones left in it.
std::string stream_text(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

TEST(DifferenceText, AsAStreamWritesAFloat)
{
    // At the stream's default six digits 999999.5 rounds up to 1e+06, so rounding alone moves it
    // into exponent form.
    const float specials[] = {0.0F,
                              -0.0F,
                              1.0F,
                              -0.75F,
                              0.0001F,
                              0.00001F,
                              123456.0F,
                              1234567.0F,
                              999999.5F,
                              9.999995e-5F,
                              FLT_MIN,
                              -FLT_MIN,
                              FLT_TRUE_MIN,
                              FLT_MAX,
                              -FLT_MAX,
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN(),
                              -std::numeric_limits<float>::quiet_NaN()};
    Difference_texts texts;
    for (const float value : specials) {
        std::string cached;
        append_difference_text(texts, value, cached);
        EXPECT_EQ(cached, stream_text(value)) << float_bits(value);
    }
    // Bit patterns spread over every exponent, and a record's kind of
    // differences: codes over a gain of 200.
    std::uint32_t bits = 1;
    for (int i = 0; i < 300000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, so each run tests the same sequence.
        bits = bits * 1664525U + 1013904223U;
        const float value = float_of_bits(bits);
        // The dividend runs from -4095 to 4095, giving -20.475 to 20.475, and repeats every 8191
        // rounds, so texts meets the same differences again.
        const float difference = static_cast<float>(i % 8191 - 4095) / 200;
        for (const float v : {value, difference}) {
            char text[difference_text_size];
            // The call fills text and returns its length before the string constructor copies from
            // it, so no terminator is needed.
            ASSERT_EQ(std::string(text, difference_text(v, text)), stream_text(v)) << float_bits(v);
            std::string cached;
            append_difference_text(texts, v, cached);
            ASSERT_EQ(cached, stream_text(v)) << float_bits(v);
        }
    }
}

} // namespace
