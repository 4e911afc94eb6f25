#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>

#include <unistd.h>

struct Free_memory {
    void operator()(char* memory) const
    {
        std::free(memory);
    }
};

// Memory that starts on a page boundary: read() copies into it several times
// faster than to the few bytes past one where malloc puts a large block.
using Page_memory = std::unique_ptr<char[], Free_memory>;

inline std::size_t page_size()
{
    static const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : 4096;
}

// `size` bytes, a multiple of the page size.
inline Page_memory page_memory(std::size_t size)
{
    void* const memory = std::aligned_alloc(page_size(), size);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    return Page_memory(static_cast<char*>(memory));
}
