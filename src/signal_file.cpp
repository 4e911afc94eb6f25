#include "signal_file.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>

#include <sys/mman.h>
#include <sys/stat.h>

#include "line_reader.h"

namespace {

// Large enough that system calls cost nothing, small beside the samples.
constexpr std::size_t block_size = std::size_t{1024} * 1024;

// The room for the samples of a file of `file_size` bytes whose first block
// is `first_block`: as many as that block's mean line length gives, and a
// margin for lines that run a little shorter elsewhere. The memory asked for
// so follows the samples, not the bytes: a file of long lines or a sparse one
// gets little. Should the rest of the file hold more, the vector grows
// geometrically from there.
std::size_t estimated_samples(std::uint64_t file_size, std::string_view first_block)
{
    const auto breaks = static_cast<std::size_t>(std::count(first_block.begin(), first_block.end(), '\n'));
    const std::size_t lines = breaks + (first_block.back() != '\n' ? 1 : 0);
    if (file_size <= first_block.size()) {
        return lines;
    }
    const double per_byte = static_cast<double>(lines) / static_cast<double>(first_block.size());
    const double estimate = per_byte * static_cast<double>(file_size);
    return static_cast<std::size_t>(estimate + estimate / 32) + 1024;
}

// Asks for transparent huge pages on the signal's room, from its first whole
// 2 MiB page to its last, before the samples touch it: a tenth as many page
// faults where the machine has them free. Only advice: a refusal changes
// nothing.
void advise_huge_pages(std::vector<float>& signal)
{
#if defined(MADV_HUGEPAGE)
    constexpr std::size_t huge_page = std::size_t{2} * 1024 * 1024;
    char* const room = reinterpret_cast<char*>(signal.data());
    const std::size_t bytes = signal.capacity() * sizeof(float);
    const std::size_t skipped = (huge_page - reinterpret_cast<std::uintptr_t>(room) % huge_page) % huge_page;
    if (bytes >= skipped + huge_page) {
        ::madvise(room + skipped, (bytes - skipped) / huge_page * huge_page, MADV_HUGEPAGE);
    }
#else
    static_cast<void>(signal);
#endif
}

} // namespace

std::string read_signal(const char* name, std::vector<float>& signal, Sample_kernel kernel)
{
    // Only for an estimate: a file whose size is unknown or wrong still reads
    // whole.
    struct stat status {};
    const std::uint64_t file_size = ::stat(name, &status) == 0 && S_ISREG(status.st_mode)
                                        ? static_cast<std::uint64_t>(status.st_size)
                                        : 0;
    bool first_block = true;
    return read_line_chunks(name, block_size, [&](std::string_view lines) {
        if (first_block) {
            first_block = false;
            try {
                signal.reserve(signal.size() + estimated_samples(file_size, lines));
            } catch (const std::bad_alloc&) {
                // Only a guess, and a first block of short lines can
                // overstate the rest: the vector then grows as samples come.
            }
            advise_huge_pages(signal);
        }
        const float* const room = signal.data();
        append_samples(lines, signal, kernel);
        if (signal.data() != room) {
            advise_huge_pages(signal);
        }
        return true;
    });
}
