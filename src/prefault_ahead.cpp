#include "prefault_ahead.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include <sys/mman.h>

#include "page_memory.h"

namespace {

// How far the thread runs ahead of the writer, and how much it does between
// looks at the writer's progress.
constexpr std::size_t ahead = std::size_t{8} << 20U;
constexpr std::size_t step = std::size_t{1} << 20U;
// A room of fewer bytes faults too little to be worth a thread.
constexpr std::size_t smallest_room = std::size_t{4} << 20U;

} // namespace

struct Prefault_ahead::State {
    char* room = nullptr;
    std::size_t size = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t filled = 0; // these two under the mutex
    bool stop = false;
    std::thread thread;

    // The offset of the last page boundary at or before room + `offset` (at
    // least a page into the room), or of the first at or after it.
    std::size_t page_before(std::size_t offset) const
    {
        return offset - (reinterpret_cast<std::uintptr_t>(room) + offset) % page_size();
    }
    std::size_t page_after(std::size_t offset) const
    {
        return page_before(offset + page_size() - 1);
    }

    void prefault();
};

// From the first page after the writer's end on, `ahead` bytes at most past
// it, until the room is present, the system refuses, or stop is asked. The
// room's partial pages at either end are left to the writer.
void Prefault_ahead::State::prefault()
{
#if defined(MADV_POPULATE_WRITE)
    const std::size_t end = page_before(size);
    std::unique_lock<std::mutex> lock(mutex);
    std::size_t present = 0;
    while (!stop) {
        present = std::max(present, page_after(filled));
        const std::size_t target = std::min(end, page_before(std::min(size, filled + ahead)));
        if (present >= end) {
            return;
        }
        if (present >= target) {
            changed.wait(lock);
            continue;
        }
        const std::size_t until = std::min(target, present + step);
        lock.unlock();
        // Asks for the pages as a write would, without writing: the writer
        // may reach them at the same time.
        const bool done = ::madvise(room + present, until - present, MADV_POPULATE_WRITE) == 0;
        lock.lock();
        if (!done) {
            return;
        }
        present = until;
    }
#endif
}

Prefault_ahead::Prefault_ahead(char* room, std::size_t size, std::size_t filled)
{
#if defined(MADV_POPULATE_WRITE)
    if (size < smallest_room) {
        return;
    }
    try {
        state_ = std::make_unique<State>();
    } catch (const std::bad_alloc&) {
        return;
    }
    state_->room = room;
    state_->size = size;
    state_->filled = filled;
    try {
        state_->thread = std::thread(&State::prefault, state_.get());
    } catch (const std::system_error&) {
        state_.reset();
    }
#else
    static_cast<void>(room);
    static_cast<void>(size);
    static_cast<void>(filled);
#endif
}
Prefault_ahead::~Prefault_ahead()
{
    if (!state_) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->stop = true;
    }
    state_->changed.notify_one();
    state_->thread.join();
}

void Prefault_ahead::filled(std::size_t bytes)
{
    if (!state_) {
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(state_->mutex);
        state_->filled = bytes;
    }
    state_->changed.notify_one();
}
