#include "record.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

std::string system_error_message(const std::string& path)
{
    return path + ": " + std::strerror(errno);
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

std::string number_text(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string quoted(std::string_view text)
{
    constexpr std::size_t longest = 40;
    std::string out = "'";
    for (const char c : text.substr(0, longest)) {
        if (c >= ' ' && c <= '~') {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += "0123456789abcdef"[byte >> 4U];
            out += "0123456789abcdef"[byte & 0xfU];
        }
    }
    return out + (text.size() > longest ? "...'" : "'");
}
