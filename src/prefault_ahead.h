#pragma once

#include <cstddef>

// How far past the writer's end the pages of a room are made present: room
// for a block of the densest lines' samples (128 KiB of "0\n": 256 KiB),
// little beside a room's worth, and near enough that the pages the system
// has just cleared are still in the cache when the samples are written.
constexpr std::size_t prefault_distance = std::size_t{256} << 10U;

// How far the pages of a room that a writer fills from its start have been
// made present.
struct Prefaulted_room {
    const char* room = nullptr; // the room that `present` is in
    std::size_t present = 0;    // [room, room + present) asked for already
    bool refused = false;       // the system cannot: pages fault as written
};

// Makes the pages of the room [room, room + size), filled up to
// room + filled, present up to `prefault_distance` past that end and no
// further, so that the memory taken follows what is written: one system call
// for the pages that the next block of samples needs, instead of a fault
// every 4 KiB as they are written. The contents are not touched, and the
// room's partial pages at either end are left to the writer. Where the
// system refuses (no MADV_POPULATE_WRITE before Linux 5.14), it asks no
// more, and the pages fault as they are written. A room other than the one
// in `state` starts afresh.
void prefault_ahead(Prefaulted_room& state, char* room, std::size_t size, std::size_t filled);
