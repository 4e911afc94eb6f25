#include "prefault_ahead.h"

#include <algorithm>
#include <cstdint>

#include <sys/mman.h>

#include "page_memory.h"

namespace {

std::uintptr_t page_before(std::uintptr_t address)
{
    return address - address % page_size();
}

} // namespace

void prefault_ahead(Prefaulted_room& state, char* room, std::size_t size, std::size_t filled)
{
#if defined(MADV_POPULATE_WRITE)
    if (state.refused) {
        return;
    }
    if (state.room != room) {
        state = {room, 0, false};
    }
    // Addresses, not offsets: the page boundary before the room's end may lie
    // before the room's start.
    const auto start = reinterpret_cast<std::uintptr_t>(room);
    const std::uintptr_t from =
        std::max(start + state.present, page_before(start + filled + page_size() - 1));
    const std::uintptr_t until = page_before(start + std::min(size, filled + prefault_distance));
    if (until <= from) {
        return;
    }
    // The pages as a write would make them, without writing.
    if (::madvise(room + (from - start), until - from, MADV_POPULATE_WRITE) != 0) {
        state.refused = true;
        return;
    }
    state.present = until - start;
#else
    static_cast<void>(state);
    static_cast<void>(room);
    static_cast<void>(size);
    static_cast<void>(filled);
#endif
}
