// The beat list column conversion against strtol, clamped to 32 bits: its
// value, whether it is in range, and the number as written.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "parse_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // strtol saturates at long's bounds and stops where atoi stops; its copy
    // ends at the first NUL byte as a C string does.
    const long wide = std::strtol(text.c_str(), nullptr, 10);
    const long expected = std::min<long>(std::max<long>(wide, std::numeric_limits<std::int32_t>::min()),
                                         std::numeric_limits<std::int32_t>::max());
    const Column_number number = read_column_number(text);
    if (parse_column(text) != expected || number.value != expected || number.in_range != (wide == expected) ||
        std::strtol(std::string(number.written).c_str(), nullptr, 10) != wide) {
        std::abort();
    }
    return 0;
}
