#include "sample_buffer.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <sys/mman.h>

#include "page_memory.h"

namespace {

void grow(Sample_buffer& buffer, std::size_t capacity)
{
    buffer.populating.join(); // before realloc moves the pages
    void* const grown = std::realloc(buffer.samples.get(), capacity * sizeof(float));
    if (grown == nullptr) {
        throw std::bad_alloc();
    }
    static_cast<void>(buffer.samples.release());
    buffer.samples.reset(static_cast<float*>(grown));
    buffer.capacity = capacity;
    const std::size_t page = page_size();
    const auto up = [page](std::size_t bytes) { return (bytes + page - 1) / page * page; };
    // The whole of the mapping that the C library made for the memory, from
    // the page it starts in, so that its next realloc still moves a single one.
    const std::size_t lead = reinterpret_cast<std::uintptr_t>(grown) % page;
    char* const start = static_cast<char*>(grown) - lead;
    const std::size_t length = up(lead + capacity * sizeof(float));
#ifdef MADV_HUGEPAGE
    // Large pages where the system gives them on request: a day's signal
    // then costs a few hundred page faults instead of thirty thousand.
    static_cast<void>(::madvise(start, length, MADV_HUGEPAGE));
#endif
#ifdef MADV_POPULATE_WRITE
    const std::size_t written = up(lead + buffer.size * sizeof(float));
    if (length > written) {
        buffer.populating.thread = std::thread([start, written, length] {
            static_cast<void>(::madvise(start + written, length - written, MADV_POPULATE_WRITE));
        });
    }
#endif
}

} // namespace

Joining_thread& Joining_thread::operator=(Joining_thread&& other) noexcept
{
    join();
    thread = std::move(other.thread);
    return *this;
}

Joining_thread::~Joining_thread()
{
    join();
}

void Joining_thread::join()
{
    if (thread.joinable()) {
        thread.join();
    }
}

void reserve(Sample_buffer& buffer, std::size_t count)
{
    if (count > buffer.capacity) {
        grow(buffer, count);
    }
}

void append_block(Sample_buffer& buffer, const Sample_block& block)
{
    if (buffer.capacity - buffer.size < block.count) {
        const std::size_t needed = buffer.size + block.count;
        grow(buffer, std::max({needed, buffer.capacity * 2, std::size_t{1} << 16U}));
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

void finish(Sample_buffer& buffer)
{
    buffer.populating.join();
    // The pages past the signal given back: they were all made present.
    if (buffer.size != 0 && buffer.size < buffer.capacity) {
        void* const shrunk = std::realloc(buffer.samples.get(), buffer.size * sizeof(float));
        if (shrunk != nullptr) {
            static_cast<void>(buffer.samples.release());
            buffer.samples.reset(static_cast<float*>(shrunk));
            buffer.capacity = buffer.size;
        }
    }
}
