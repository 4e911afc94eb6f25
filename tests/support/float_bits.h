#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// The bits of `value`: two samples are the same when these are, so that 0
// and -0, or two NaNs, are told apart.
inline std::uint32_t float_bits(float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The float whose bits are `bits`.
inline float float_of_bits(std::uint32_t bits)
{
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Whether `got` is the sample `expected`, bit for bit, where the sign and
// payload of a NaN carry no meaning: any NaN for a NaN.
inline bool same_sample(float got, float expected)
{
    return std::isnan(expected) ? std::isnan(got) : float_bits(got) == float_bits(expected);
}
