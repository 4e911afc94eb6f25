// The sample conversion against strtod and the nearest float, bit for bit
// (any NaN matching any NaN): once with the whole input as one line, and once
// with the input as a signal of many lines, read as the program reads one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "parse_number.h"
#include "signal_file.h"

namespace {

float expected_sample(const std::string& line)
{
    return nearest_float(std::strtod(line.c_str(), nullptr));
}

void check_same(float got, float expected)
{
    if (std::isnan(expected) ? !std::isnan(got) : std::memcmp(&got, &expected, sizeof got) != 0) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Copied to a buffer of exactly the input's size, so that a read past the
    // end is caught.
    const std::vector<char> bytes(data, data + size);
    const std::string_view text(bytes.data(), bytes.size());
    check_same(parse_sample(text), expected_sample(std::string(text)));

    std::vector<float> signal;
    append_samples(text, signal);
    std::size_t line = 0;
    for (std::size_t start = 0; start < text.size(); ++line) {
        const std::size_t line_end = std::min(text.find('\n', start), text.size());
        if (line >= signal.size()) {
            std::abort();
        }
        check_same(signal[line], expected_sample(std::string(text.substr(start, line_end - start))));
        start = line_end + 1;
    }
    if (line != signal.size()) {
        std::abort();
    }
    return 0;
}
