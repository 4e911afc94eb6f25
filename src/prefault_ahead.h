#pragma once

#include <cstddef>
#include <memory>

// Makes the pages of a room present ahead of a writer that fills it from its
// start, on a thread of its own, so that the system's work for fresh memory
// (a fault and a cleared page every 4 KiB) overlaps the writing instead of
// interrupting it. It stays a few mebibytes ahead of what the writer says it
// has filled, so that the memory taken follows what is written. The contents
// are never touched. Where the system cannot (no MADV_POPULATE_WRITE, no
// thread to spare), or for a small room, it does nothing, and the pages
// fault as they are written.
class Prefault_ahead {
public:
    // The room is [room, room + size), filled up to room + filled; it must
    // stay in place until this is gone.
    Prefault_ahead(char* room, std::size_t size, std::size_t filled);
    Prefault_ahead(const Prefault_ahead&) = delete;
    Prefault_ahead& operator=(const Prefault_ahead&) = delete;
    // Stops the thread and waits for it.
    ~Prefault_ahead();

    // The writer has filled the room up to room + `bytes`.
    void filled(std::size_t bytes);

private:
    struct State;
    std::unique_ptr<State> state_;
};
