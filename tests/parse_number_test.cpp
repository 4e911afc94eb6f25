#include "parse_number.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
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

std::uint32_t bits(float value)
{
    std::uint32_t b = 0;
    std::memcpy(&b, &value, sizeof b);
    return b;
}

// What the program must give: atof's double, rounded once more to float.
// Only used where the cast is defined: not for finite values beyond float's
// range.
float atof_then_float(const std::string& text)
{
    const double value = std::strtod(text.c_str(), nullptr);
    EXPECT_FALSE(std::isfinite(value) && std::fabs(value) > FLT_MAX) << text;
    return static_cast<float>(value);
}

void expect_same_as_atof(const std::string& text)
{
    const float expected = atof_then_float(text);
    const float got = parse_sample(text);
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << '"' << text << '"';
    } else {
        EXPECT_EQ(bits(got), bits(expected)) << '"' << text << "\" gives " << got << ", not " << expected;
    }
}

TEST(ParseSample, MatchesAtofOnTrickyForms)
{
    const std::string cases[] = {
        // the fast path and its edges
        "0",
        "-0",
        "0.000",
        "-0.0",
        "1.5",
        "-1.25",
        "2e-1",
        ".5",
        "-.5",
        "5.",
        "5.e3",
        "123.456",
        "1e22",
        "1e-22",
        "123456789012345",
        "123456789012345e7",
        "0.123456789012345",
        "000000000000000000000123",
        "0.0000000000000000000000001",
        "9007199254740992",
        "9007199254740993",
        "0.9007199254740993",
        "-900719925474099.3",
        "1234567890123456789",
        "0.1234567890123456789",
        "12345678901234567890",
        "18446744073709551616",
        "18446744073709551617.5",
        "1x",
        "0.5x",
        "1.5E3",
        "1.5X",
        // 16 digits and more
        "1234567890123456",
        "0.1234567890123456",
        "3.14159265358979323846264338327950288",
        "1.000000059604644775390625", // halfway between two floats: ties to even
        "1.0000000596046448",         // atof's double is that halfway point; strtof would round up
        "1.00000005960464478",
        "0.1",
        "0.2",
        "0.3",
        // exponents
        "1e23",
        "1e-23",
        "1E5",
        "1e+5",
        "1e",
        "1e+",
        "1e-",
        "1ex",
        "1.5e-3junk",
        "7e0000000000000000003",
        "1e-400",
        "-1e-400",
        "1e-38",
        "1.17549435e-38",
        "1e-45",
        "1.4e-45",
        "7e-46",
        "1e-50",
        "0e999999999",
        "0.0e-999999999",
        // what strtod handles itself
        " 1.5",
        "\t-2",
        "\n3",
        "\v4",
        "\f5",
        "\r6",
        "+7",
        "+.5",
        " +8",
        "-+1",
        "--1",
        "- 1",
        "0x1p3",
        "-0x1.8p1",
        "0X10",
        "0x",
        "0xg",
        "00x1",
        "inf",
        "-inf",
        "INF",
        "infinity",
        "-Infinity",
        "nan",
        "-nan",
        "NaN",
        "nan(123)",
        "in",
        "na",
        // junk, empty, line ends
        "",
        "abc",
        "-",
        ".",
        "-.",
        "e5",
        ".e5",
        "1.5\r",
        "1.5 2.5",
        "1,5",
        "12abc",
        "1..2",
        "1.5\0"
        "9"s,
        "\0"
        "1.5"s,
        "-\0"
        "1"s,
        // long lines
        std::string(400, '1'),
        "0." + std::string(200, '0') + "1",
        std::string(30, '0') + "1.5",
        "1" + std::string(38, '0'),
        "1." + std::string(100000, '0') + "1",
        "0." + std::string(200000, '0') + "1e200000",
    };
    for (const std::string& text : cases) {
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
        EXPECT_EQ(bits(parse_sample(text)), bits(expected)) << text;
    }
}

TEST(NearestFloat, KeepsSignsAndNan)
{
    EXPECT_EQ(bits(nearest_float(-0.0)), bits(-0.0F));
    EXPECT_EQ(nearest_float(std::numeric_limits<double>::infinity()), inf);
    EXPECT_EQ(nearest_float(-std::numeric_limits<double>::infinity()), -inf);
    EXPECT_EQ(nearest_float(-DBL_MAX), -inf);
    EXPECT_TRUE(std::isnan(nearest_float(std::nan(""))));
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
