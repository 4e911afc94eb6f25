#include "parse_number.h"

#include "float_bits.h"
#include "getline_reading.h"
#include "sample_forms.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>

namespace {

using namespace std::string_literals;

constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr float inf = std::numeric_limits<float>::infinity();

TEST(ParseColumn, ReadsAsAtoiDoesAndSaturates)
{
    const std::pair<std::string, std::int32_t> cases[] = {
        {"300", 300},
        {"-3", -3},
        {"+7", 7},
        {"12abc", 12},
        {"2:", 2}, // ':' follows '9'
        {"N", 0},
        {"", 0},
        {"-", 0},
        {"+-1", 0},
        {"007", 7},
        {"0x10", 0},
        {"1.9", 1},
        {"\t\v\f\r 42", 42},
        {"5\r", 5},
        {"1\0"
         "9"s,
         1},
        {"\0"
         "9"s,
         0},
        {"2147483647", int_max},
        {"-2147483648", int_min},
        {"2147483648", int_max},
        {"-2147483649", int_min},
        {"99999999999999999999999999", int_max},
        {"-99999999999999999999999999", int_min},
        {std::string(1000, '9'), int_max},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_column(text), expected) << '"' << text << '"';
    }
}

void expect_same_as_atof(const std::string& text)
{
    const float expected = strtod_sample(text);
    const float got = parse_sample(text);
    EXPECT_TRUE(same_sample(got, expected)) << '"' << text << "\" gives " << got << ", not " << expected;
}

TEST(ParseSample, MatchesAtofOnTrickyForms)
{
    for (const std::string& text : tricky_sample_forms()) {
        expect_same_as_atof(text);
    }
}

TEST(ParseSample, RoundsBeyondFloatRangeAsIeeeDoes)
{
    const std::pair<std::string, float> cases[] = {
        {"3.4028234663852886e38", FLT_MAX}, // FLT_MAX itself
        {"3.4028235677973362e38", FLT_MAX}, // just below halfway to 2^128
        {"3.4028235677973366e38", inf},     // halfway: ties to even
        {"3.5e38", inf},
        {"-3.5e38", -inf},
        {"1e39", inf},
        {"1e400", inf},
        {"-1e400", -inf},
        {"1" + std::string(400, '0'), inf},
        {"0x1.fffffep127", FLT_MAX},
        {"0x1p128", inf},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(float_bits(parse_sample(text)), float_bits(expected)) << text;
    }
}

// atof's double rounded once more to float, not strtof's float: the decimals
// here lie just above a halfway point between two floats, and their double
// is that point, or just above it, so rounding twice differs from rounding
// once only where the double falls on the point. The 19 digits need more than
// a double's 53 bits of mantissa: read as a 64-bit integer and then rounded
// to double before dividing, they would fall on the point too.
TEST(ParseSample, RoundsAtofsDoubleToNearestFloat)
{
    const std::pair<std::string, float> cases[] = {
        {"1.0000000596046448", 1.0F},
        {" 1.0000000596046448", 1.0F},
        {"+1.0000000596046448", 1.0F},
        {"1.000000059604644888", 1.0F + 0x1p-23F},
        {"1.00000017881393432617187", 1.0F + 0x1p-22F},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(float_bits(parse_sample(text)), float_bits(expected)) << '"' << text << '"';
    }
    // As the report would print it.
    std::ostringstream difference;
    difference << parse_sample("1.000000059604644888") - 1.0F;
    EXPECT_EQ(difference.str(), "1.19209e-07");
}

// A number that ends where its buffer ends, with no terminator after it: a
// memory checker sees any read past the end.
TEST(ParseSample, ReadsNothingPastTheText)
{
    for (const std::string text : {"42", "-1.5", "7:", "1e", "0x", " 9", "1.000000059604644888"}) {
        const std::unique_ptr<char[]> exact(new char[text.size()]);
        std::memcpy(exact.get(), text.data(), text.size());
        EXPECT_EQ(float_bits(parse_sample(std::string_view(exact.get(), text.size()))),
                  float_bits(strtod_sample(text)))
            << text;
    }
}

TEST(NearestFloat, KeepsSignsAndNan)
{
    EXPECT_EQ(float_bits(nearest_float(-0.0)), float_bits(-0.0F));
    EXPECT_EQ(nearest_float(std::numeric_limits<double>::infinity()), inf);
    EXPECT_EQ(nearest_float(-std::numeric_limits<double>::infinity()), -inf);
    EXPECT_EQ(nearest_float(-DBL_MAX), -inf);
    EXPECT_TRUE(std::isnan(nearest_float(std::nan(""))));
}

// Within float's range the conversion of a double is defined, and rounds to
// nearest: nearest_float must agree with it everywhere there.
TEST(NearestFloat, RoundsAsTheConversionDoesWithinRange)
{
    std::mt19937_64 random(20261225);
    for (int i = 0; i < 200000; ++i) {
        double value = 0;
        const std::uint64_t bits = random();
        std::memcpy(&value, &bits, sizeof value);
        if (!(std::fabs(value) <= FLT_MAX)) {
            continue;
        }
        ASSERT_EQ(float_bits(nearest_float(value)), float_bits(static_cast<float>(value))) << value;
    }
}

// Seeded, so that a failure names a case that can be run again.
TEST(ParseSample, MatchesAtofOnRandomDecimals)
{
    std::mt19937_64 random(20261222);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<std::uint64_t>(n)); };
    const auto digits = [&](int count) {
        std::string s;
        for (int i = 0; i < count; ++i) {
            s += static_cast<char>('0' + pick(10));
        }
        return s;
    };
    for (int i = 0; i < 300000; ++i) {
        std::string text;
        if (pick(2) == 0) {
            text += '-';
        }
        text += digits(pick(19));
        if (pick(3) != 0) {
            text += '.' + digits(pick(20));
        }
        if (pick(3) == 0) {
            text += pick(2) == 0 ? 'e' : 'E';
            const char* signs[] = {"", "+", "-"};
            text += signs[pick(3)];
            // at most 18 digits before the point and 1e19: within float's range
            text += std::to_string(pick(20));
        }
        if (pick(8) == 0) {
            text += "\r";
        }
        expect_same_as_atof(text);
        if (HasFailure()) {
            break;
        }
    }
}

} // namespace
