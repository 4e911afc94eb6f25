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

// strtod wants a terminated string; this is the path of the rare forms. The
// copy stops at a NUL byte, where atof's reading stops too, so that a long
// line of them costs no copy.
float parse_sample_with_strtod(std::string_view text)
{
    const std::string terminated(text.substr(0, text.find('\0')));
    return nearest_float(std::strtod(terminated.c_str(), nullptr));
}

// Forms with an exponent, many digits, or none: from_chars rounds correctly,
// as strtod does; what it does not read as strtod does (leading white space
// or '+', hexadecimal, "inf", "nan", out-of-range results) goes to strtod.
float parse_sample_general(std::string_view text)
{
    const char* const first = text.data();
    const char* const last = first + text.size();
    const char* s = first;
    if (s != last && *s == '-') {
        ++s;
    }
    const bool hexadecimal = last - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    if (s != last && (is_digit(*s) || *s == '.') && !hexadecimal) {
        double value = 0;
        const auto result = std::from_chars(first, last, value);
        if (result.ec == std::errc()) {
            return nearest_float(value);
        }
    }
    return text.empty() ? 0.0F : parse_sample_with_strtod(text);
}

// Powers of ten that a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,
                                          1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
// Up to 19 digits the mantissa does not wrap in 64 bits.
constexpr std::size_t max_plain_digits = 19;
// A mantissa up to 2^53 is an exact double, and one division of it by an
// exact power of ten rounds correctly, as strtod does. Beyond it the mantissa
// would be rounded before the division, and the result could be one step off
// (1.000000059604644888 is such a case).
constexpr std::uint64_t max_exact_mantissa = std::uint64_t{1} << 53U;

// The fast path: the plain form [-]digits[.digits] at the start of `text`,
// up to the first character that cannot continue it. Few branches, and
// predictable ones: this is the form of nearly every signal line. A NUL byte
// needs no care, since it cannot continue a number. False, with `sample`
// unset, for anything else: no digits, an exponent, a hexadecimal form, too
// many digits or leading white space or '+'.
bool read_plain_sample(std::string_view text, float& sample)
{
    const char* s = text.data();
    const char* const last = s + text.size();
    const bool negative = s != last && *s == '-';
    s += negative ? 1 : 0;
    std::uint64_t mantissa = 0; // wraps past 19 digits, which are not taken here
    std::size_t digits = 0;
    for (; s != last && is_digit(*s); ++s, ++digits) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*s - '0');
    }
    std::size_t fraction_digits = 0;
    if (s != last && *s == '.') {
        for (++s; s != last && is_digit(*s); ++s, ++fraction_digits) {
            mantissa = mantissa * 10 + static_cast<unsigned>(*s - '0');
        }
    }
    digits += fraction_digits;
    // An exponent, or a hexadecimal form after "0", would continue the number.
    const bool plain_end = s == last || (*s != 'e' && *s != 'E' && *s != 'x' && *s != 'X');
    if (!plain_end || digits == 0 || digits > max_plain_digits || mantissa > max_exact_mantissa) {
        return false;
    }
    const double value =
        static_cast<double>(static_cast<std::int64_t>(mantissa)) / exact_powers_of_ten[fraction_digits];
    // At most 2^53: within float's range, where the cast rounds to nearest.
    sample = static_cast<float>(negative ? -value : value);
    return true;
}

} // namespace

Column_number read_column_number(std::string_view text)
{
    // A NUL byte is neither white space, a sign nor a digit, so it ends the
    // number here as it ends atoi's C string.
    std::string_view::size_type i = 0;
    while (i < text.size() && is_space(text[i])) {
        ++i;
    }
    const std::string_view::size_type start = i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    Column_number number;
    std::int64_t value = 0; // within ten times a 32-bit bound: no overflow
    for (; i < text.size() && is_digit(text[i]); ++i) {
        const int digit = text[i] - '0';
        value = negative ? value * 10 - digit : value * 10 + digit;
        if (value < low || value > high) {
            number.in_range = false;
            value = negative ? low : high;
        }
    }
    number.written = text.substr(start, i - start);
    number.value = static_cast<std::int32_t>(value);
    return number;
}

std::int32_t parse_column(std::string_view text)
{
    return read_column_number(text).value;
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
    // The one choice of conversion: the plain form first, and the general
    // reading only for a line that it turns down, which goes there at once.
    float sample = 0;
    if (read_plain_sample(text, sample)) {
        return sample;
    }
    return parse_sample_general(text);
}
