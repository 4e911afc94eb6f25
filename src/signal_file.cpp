#include "signal_file.h"

#include "line_reader.h"
#include "parse_number.h"

namespace {

// Large enough that system calls cost nothing, small beside the samples.
constexpr std::size_t block_size = 1024 * 1024;

} // namespace

std::string read_signal(const char* name, std::vector<float>& signal)
{
    return read_lines(name, block_size, [&](std::string_view line) {
        signal.push_back(parse_sample(line));
        return true;
    });
}
