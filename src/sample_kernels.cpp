#include "sample_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "parse_number.h"
#include "vector_kernels.h"

namespace {

// The scalar kernel: each line to parse_sample, as it comes.
void append_samples_scalar(std::string_view lines, std::vector<float>& signal)
{
    while (!lines.empty()) {
        const std::size_t line_end = std::min(lines.find('\n'), lines.size());
        signal.push_back(parse_sample(lines.substr(0, line_end)));
        lines.remove_prefix(std::min(line_end + 1, lines.size()));
    }
}

} // namespace

#if defined(__x86_64__)

namespace vector_driver {

#include "vector_lines.h"

namespace {

// The break before the first line of the piece, as an offset from the
// piece: a line that began long before counts as one too long for a window.
std::int32_t offset_before(const char* piece, const char* first_line)
{
    return static_cast<std::int32_t>(std::max((first_line - piece) - 1, std::ptrdiff_t{-2} * window_size));
}

std::string_view line_at(const char* piece, const char* first_line, const std::int32_t* ends, std::size_t k)
{
    const char* const start = line_start(piece, first_line, ends, k);
    return {start, static_cast<std::size_t>(piece + ends[k] - start)};
}

using Find_breaks = std::size_t (*)(const char*, std::size_t, std::int32_t*);
using Convert_lines = void (*)(const char*, const char*, std::int32_t*, std::size_t, float*);

// A vector kernel, with the steps of one instruction set (vector_kernels.h):
// the breaks of each piece, then its lines.
template <Find_breaks find_breaks, Convert_lines convert_lines>
void append_vector_samples(std::string_view lines, std::vector<float>& signal)
{
    const char* const begin = lines.data();
    const char* const end = begin + lines.size();
    std::int32_t ends[breaks_room];
    const char* next_line = begin; // the first line not yet converted
    for (const char* piece = begin; piece < end;) {
        const auto size = std::min<std::size_t>(piece_size, static_cast<std::size_t>(end - piece));
        const std::size_t count = find_breaks(piece, size, ends + 1);
        ends[0] = offset_before(piece, next_line);
        // A line that ends in the text's first bytes has no whole window
        // inside the text: it is converted alone.
        std::size_t first = 0;
        while (first < count && piece + ends[first + 1] < begin + window_size) {
            signal.push_back(parse_sample(line_at(piece, next_line, ends, first + 1)));
            next_line = piece + ends[first + 1] + 1;
            ++first;
        }
        const std::size_t old_size = signal.size();
        signal.resize(old_size + count - first);
        if (count > first) {
            convert_lines(piece, next_line, ends + first, count - first, signal.data() + old_size);
            next_line = piece + ends[count] + 1;
        }
        piece += size;
    }
    if (next_line < end) {
        signal.push_back(
            parse_sample(std::string_view(next_line, static_cast<std::size_t>(end - next_line))));
    }
}

bool avx2_supported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

// The processor has the instructions and the system saves their registers.
bool avx512_supported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vbmi2") != 0;
}

} // namespace

} // namespace vector_driver

#endif

namespace {

bool everywhere()
{
    return true;
}

// Every kernel, from the plainest to the fastest: the one list from which
// the program's choice, the names and the tests' and benchmarks' forcing of
// each kernel come.
const Sample_kernel kernels[] = {
    {"scalar", everywhere, append_samples_scalar},
#if defined(__x86_64__)
    {"sse2", everywhere, vector_driver::append_vector_samples<sse2::find_breaks, sse2::convert_lines>},
    {"avx2", vector_driver::avx2_supported,
     vector_driver::append_vector_samples<avx2::find_breaks, avx2::convert_lines>},
    {"avx512", vector_driver::avx512_supported,
     vector_driver::append_vector_samples<avx512::find_breaks, avx512::convert_lines>},
#endif
};

} // namespace

float sample_of_line(const char* start, std::size_t length)
{
    return parse_sample(std::string_view(start, length));
}

std::vector<Sample_kernel> supported_kernels()
{
    std::vector<Sample_kernel> supported;
    std::copy_if(std::begin(kernels), std::end(kernels), std::back_inserter(supported),
                 [](const Sample_kernel& kernel) { return kernel.runs_here(); });
    return supported;
}

Sample_kernel fastest_kernel()
{
    return supported_kernels().back();
}

const Sample_kernel* supported_kernel(std::string_view name)
{
    const auto* const found = std::find_if(std::begin(kernels), std::end(kernels),
                                           [&](const Sample_kernel& kernel) { return kernel.name == name; });
    return found != std::end(kernels) && found->runs_here() ? found : nullptr;
}

void append_samples(std::string_view lines, std::vector<float>& signal, const Sample_kernel& kernel)
{
    kernel.append_samples(lines, signal);
}
