#pragma once

#include <cstdint>

// The low `bits` bits of `value` (1 to 32) as the two's-complement number
// they hold: a sample, a time step or a checksum of an MIT record.
inline std::int32_t sign_extend(std::uint32_t value, int bits)
{
    const std::int64_t sign = std::int64_t{1} << (bits - 1);
    return static_cast<std::int32_t>((static_cast<std::int64_t>(value & (2 * sign - 1)) ^ sign) - sign);
}
