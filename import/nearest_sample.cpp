#include "nearest_sample.h"

#include <climits>
#include <cmath>
#include <cstdint>

namespace {

__extension__ using Wide = unsigned __int128;

// A positive finite double as mantissa x 2^exponent, the mantissa a whole
// number below 2^53.
struct Binary {
    std::uint64_t mantissa;
    int exponent;
};

Binary binary_of(double value)
{
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    return {static_cast<std::uint64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

// value x a / b, for doubles a and b above 0, rounded down or a half up;
// LLONG_MAX where it is larger.
long long scaled(long long value, double a, double b, bool half_up)
{
    const Binary above = binary_of(a);
    const Binary below = binary_of(b);
    // value x a.mantissa / b.mantissa x 2^shift, below 2^116 before the shift
    Wide numerator = static_cast<Wide>(value) * above.mantissa;
    const Wide denominator = below.mantissa;
    const int shift = above.exponent - below.exponent;
    constexpr int room = 125; // numerator x 2 stays below 2^127
    int down = 0;             // the quotient's shift to the right
    if (shift >= 0) {
        if (numerator != 0 && (shift >= room || numerator >= Wide{1} << (room - shift))) {
            return LLONG_MAX;
        }
        numerator <<= shift;
    } else {
        down = -shift;
    }
    // Nested floors are exact: floor(floor(x) / 2^k) = floor(x / 2^k); and
    // x rounded a half up is floor((2x + 1) / 2).
    Wide result = 0;
    if (!half_up) {
        result = down >= 127 ? 0 : (numerator / denominator) >> down;
    } else {
        result = down >= 118 ? 0 : ((2 * numerator / denominator) + (Wide{1} << down)) >> (down + 1);
    }
    return result > LLONG_MAX ? LLONG_MAX : static_cast<long long>(result);
}

} // namespace

long long nearest_sample(long long time, double ticks_per_second, double rate)
{
    return scaled(time, rate, ticks_per_second, true);
}

long long whole_samples(long long count, double from_rate, double rate)
{
    return scaled(count, rate, from_rate, false);
}
