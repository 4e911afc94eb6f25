// The sample conversion against strtod and the nearest float, bit for bit
// (any NaN matching any NaN): once with the whole input as one line, and once
// with the input as a signal of many lines, read by every kernel this
// processor supports.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "float_bits.h"
#include "getline_reading.h"
#include "parse_number.h"
#include "sample_kernels.h"

namespace {

void check_same(float got, float expected)
{
    if (!same_sample(got, expected)) {
        std::abort();
    }
}

const std::vector<Sample_kernel> kernels = supported_kernels();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Copied to a buffer of exactly the input's size, so that a read outside
    // it is caught.
    const std::vector<char> bytes(data, data + size);
    const std::string_view text(bytes.data(), bytes.size());
    check_same(parse_sample(text), strtod_sample(std::string(text)));

    std::vector<float> expected;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t line_end = std::min(text.find('\n', start), text.size());
        expected.push_back(strtod_sample(std::string(text.substr(start, line_end - start))));
        start = line_end + 1;
    }
    for (const Sample_kernel kernel : kernels) {
        std::vector<float> signal;
        append_samples(text, signal, kernel);
        if (signal.size() != expected.size()) {
            std::abort();
        }
        for (std::size_t i = 0; i < signal.size(); ++i) {
            check_same(signal[i], expected[i]);
        }
    }
    return 0;
}
