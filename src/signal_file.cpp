#include "signal_file.h"

#include <cstring>

#include <sys/stat.h>

#include "line_reader.h"
#include "parse_number.h"

namespace {

// Large enough that system calls cost nothing, small beside the samples.
constexpr std::size_t block_size = std::size_t{1024} * 1024;

} // namespace

void append_samples(std::string_view lines, std::vector<float>& signal)
{
    const char* p = lines.data();
    const char* const end = p + lines.size();
    while (p != end) {
        // Most lines are read in one pass: the plain number, then the line
        // break right after it.
        float sample = 0;
        const char* const stop = parse_plain_sample(p, end, sample);
        const char* line_end = stop;
        if (stop == nullptr || (stop != end && *stop != '\n')) {
            const char* const from = stop != nullptr ? stop : p;
            const void* found = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
            line_end = found != nullptr ? static_cast<const char*>(found) : end;
        }
        if (stop == nullptr) {
            sample = parse_sample(std::string_view(p, static_cast<std::size_t>(line_end - p)));
        }
        signal.push_back(sample);
        p = line_end == end ? end : line_end + 1;
    }
}

std::string read_signal(const char* name, std::vector<float>& signal)
{
    // A line rarely takes fewer than four bytes ("0.5" and its break), so this
    // is room for the whole signal without copies as it grows. The room is only
    // reserved: what is not used is never touched, and costs no memory.
    struct stat status {};
    if (::stat(name, &status) == 0 && S_ISREG(status.st_mode)) {
        signal.reserve(signal.size() + static_cast<std::size_t>(status.st_size) / 4);
    }
    return read_line_chunks(name, block_size, [&](std::string_view lines) {
        append_samples(lines, signal);
        return true;
    });
}
