#include "sample_buffer.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <sys/mman.h>

#include "page_memory.h"

namespace {

void grow(Sample_buffer& buffer, std::size_t needed)
{
    const std::size_t capacity = std::max({needed, buffer.capacity * 2, std::size_t{1} << 16U});
    void* const grown = std::realloc(buffer.samples.get(), capacity * sizeof(float));
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    static_cast<void>(buffer.samples.release());
    buffer.samples.reset(static_cast<float*>(grown));
    buffer.capacity = capacity;
#ifdef MADV_HUGEPAGE
    // Large pages where the system gives them on request: a day's signal
    // then costs a few hundred page faults instead of thirty thousand.
    const std::size_t page = page_size();
    const auto start = reinterpret_cast<std::uintptr_t>(grown) / page * page;
    const auto end =
        (reinterpret_cast<std::uintptr_t>(grown) + capacity * sizeof(float) + page - 1) / page * page;
    if (end > start) {
        static_cast<void>(::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE));
    }
#endif
}

} // namespace

void append_block(Sample_buffer& buffer, const Sample_block& block)
{
    if (buffer.capacity - buffer.size < block.count) {
        grow(buffer, buffer.size + block.count);
    }
    float* const out = buffer.samples.get() + buffer.size;
    if (block.values != nullptr) {
        std::copy_n(block.values, block.count, out);
    } else {
        const float* const values = block.code_values->data();
        for (std::size_t i = 0; i < block.count; ++i) {
            out[i] = values[block.codes[i]];
        }
    }
    buffer.size += block.count;
}
