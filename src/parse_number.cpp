#include "parse_number.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>

namespace {

bool is_digit(char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// The white space of isspace in the C locale.
bool is_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view up_to_nul(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// strtod wants a terminated string; this is the path of the rare forms.
float parse_sample_with_strtod(std::string_view text)
{
    const std::string terminated(text);
    return nearest_float(std::strtod(terminated.c_str(), nullptr));
}

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int max_exact_power = 22;
// Up to 15 digits the mantissa is an exact double, and one multiplication or
// division by an exact power of ten rounds correctly, as strtod does.
constexpr int max_fast_digits = 15;
// An exponent this large is out of every range; more digits change nothing.
constexpr int exponent_cap = 100000;

} // namespace

std::int32_t parse_column(std::string_view text)
{
    text = up_to_nul(text);
    std::string_view::size_type i = 0;
    while (i < text.size() && is_space(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    std::int64_t value = 0; // held in [low, high] throughout: no overflow
    for (; i < text.size() && is_digit(text[i]); ++i) {
        const int digit = text[i] - '0';
        value = negative ? std::max(low, value * 10 - digit) : std::min(high, value * 10 + digit);
    }
    return static_cast<std::int32_t>(value);
}

float nearest_float(double value)
{
    if (!(std::fabs(value) > FLT_MAX)) { // in range, or NaN
        return static_cast<float>(value);
    }
    // Halfway between FLT_MAX and 2^128: from there on IEEE rounding (ties to
    // even, and FLT_MAX is odd) gives infinity.
    constexpr double overflow_threshold = 0x1.ffffffp+127;
    const float magnitude =
        std::fabs(value) >= overflow_threshold ? std::numeric_limits<float>::infinity() : FLT_MAX;
    return std::signbit(value) ? -magnitude : magnitude;
}

float parse_sample(std::string_view text)
{
    text = up_to_nul(text);
    const char* const first = text.data();
    const char* const last = first + text.size();
    const char* s = first;

    const bool negative = s != last && *s == '-';
    if (negative) {
        ++s;
    }
    // Hexadecimal forms, white space, '+', "inf" and "nan" go to strtod.
    if (s != last && *s == '0' && s + 1 != last && (s[1] == 'x' || s[1] == 'X')) {
        return parse_sample_with_strtod(text);
    }

    // The fast path reads [digits][.digits][e[sign]digits] and gives way to
    // the general conversion as soon as the form is not exact for it.
    bool fast = true;
    bool any_digit = false;
    std::uint64_t mantissa = 0;
    int significant_digits = 0;
    int exponent = 0;
    const auto take_digit = [&](char c) {
        any_digit = true;
        if (mantissa != 0 || c != '0') {
            mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
            fast = ++significant_digits <= max_fast_digits;
        }
    };
    for (; fast && s != last && is_digit(*s); ++s) {
        take_digit(*s);
    }
    if (fast && s != last && *s == '.') {
        for (++s; fast && s != last && is_digit(*s); ++s) {
            take_digit(*s);
            if (--exponent <= -exponent_cap) {
                fast = false;
            }
        }
    }
    if (!any_digit) {
        return text.empty() ? 0.0F : parse_sample_with_strtod(text);
    }
    if (fast && s != last && (*s == 'e' || *s == 'E')) {
        // An exponent counts only with at least one digit; otherwise the 'e'
        // is trailing junk.
        const char* e = s + 1;
        const bool negative_exponent = e != last && *e == '-';
        if (e != last && (*e == '-' || *e == '+')) {
            ++e;
        }
        int written = 0;
        for (; fast && e != last && is_digit(*e); ++e) {
            written = written * 10 + (*e - '0');
            fast = written < exponent_cap;
        }
        exponent += negative_exponent ? -written : written;
    }
    if (fast && (mantissa == 0 || (exponent >= -max_exact_power && exponent <= max_exact_power))) {
        double value = static_cast<double>(mantissa);
        if (mantissa != 0 && exponent < 0) {
            value /= exact_powers_of_ten[-exponent];
        } else if (mantissa != 0 && exponent > 0) {
            value *= exact_powers_of_ten[exponent];
        }
        return nearest_float(negative ? -value : value);
    }

    // Many digits or a large exponent: from_chars rounds correctly, as strtod
    // does; out-of-range results, which it does not give, come from strtod.
    double value = 0;
    const auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc()) {
        return nearest_float(value);
    }
    return parse_sample_with_strtod(text);
}
