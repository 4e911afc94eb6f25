#include "signal_file.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string_view>

#include <sys/mman.h>
#include <sys/stat.h>

#include "line_reader.h"
#include "page_memory.h"
#include "prefault_ahead.h"

namespace {

// Small enough that a block, and the pages just made present for its
// samples, are still in the processor's second-level cache when they are
// converted and written (1 MiB a core on a recent x86-64), instead of being
// fetched again from memory that a batch's other runs share; large enough
// that the system calls cost little.
constexpr std::size_t block_size = std::size_t{128} * 1024;

// A block of the densest lines, "0\n", gives samples of twice its bytes: the
// pages made present ahead of them must hold them all.
static_assert(prefault_distance >= block_size / 2 * sizeof(float));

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

// Asks for pages of 4 KiB on the signal's room, from its first whole page to
// its last, where the system would otherwise give it huge pages: on a
// virtual machine that hands freed memory back to its host, a huge page
// built from such memory takes milliseconds to clear, and a run right after
// others (a batch) is then several times slower. Only advice: a refusal
// changes nothing.
void ask_small_pages(std::vector<float>& signal)
{
#if defined(MADV_NOHUGEPAGE)
    char* const room = reinterpret_cast<char*>(signal.data());
    const std::size_t bytes = signal.capacity() * sizeof(float);
    const std::size_t skipped =
        (page_size() - reinterpret_cast<std::uintptr_t>(room) % page_size()) % page_size();
    if (bytes >= skipped + page_size()) {
        ::madvise(room + skipped, (bytes - skipped) / page_size() * page_size(), MADV_NOHUGEPAGE);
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
    Prefaulted_room prefaulted;
    return read_line_chunks(name, block_size, [&](std::string_view lines) {
        if (first_block) {
            first_block = false;
            try {
                signal.reserve(signal.size() + estimated_samples(file_size, lines));
            } catch (const std::bad_alloc&) {
                // Only a guess, and a first block of short lines can
                // overstate the rest: the vector then grows as samples come.
            }
            ask_small_pages(signal);
        }
        // The pages for this block's samples, in one call before they are
        // written.
        prefault_ahead(prefaulted, reinterpret_cast<char*>(signal.data()), signal.capacity() * sizeof(float),
                       signal.size() * sizeof(float));
        const float* const room = signal.data();
        append_samples(lines, signal, kernel);
        if (signal.data() != room) {
            ask_small_pages(signal);
        }
        return true;
    });
}
