#include "nearest_sample.h"

#include <climits>
#include <cmath>

namespace {

bool is_whole(double value)
{
    return value == std::floor(value) && value < 0x1p31;
}

} // namespace

long long nearest_sample(long long time, double ticks_per_second, double rate)
{
    if (is_whole(ticks_per_second) && is_whole(rate)) {
        const auto ticks = static_cast<long long>(ticks_per_second);
        const auto samples = static_cast<long long>(rate);
        if (time <= (LLONG_MAX - ticks) / (2 * samples)) {
            return (2 * samples * time + ticks) / (2 * ticks);
        }
    }
    return std::llround(static_cast<double>(time) * rate / ticks_per_second);
}
