#include "beats.h"

namespace {

constexpr std::int64_t samples_per_second = 360;
constexpr std::int64_t ms_per_second = 1000;
constexpr std::int32_t early_delay_ms = 45;
constexpr std::int32_t late_delay_ms = 105;

} // namespace

std::int32_t ms_to_samples(std::int32_t ms)
{
    // The product is formed in 64 bits, where it cannot overflow; the quotient
    // is smaller than `ms` and fits back into 32.
    return static_cast<std::int32_t>(ms * samples_per_second / ms_per_second);
}

std::int64_t early_index(const Listed_beat& beat)
{
    return std::int64_t{ms_to_samples(early_delay_ms)} + beat.position;
}

std::int64_t late_index(const Listed_beat& beat)
{
    return std::int64_t{ms_to_samples(late_delay_ms)} + beat.position;
}
