#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <thread>

#include "record.h"

struct Free_samples {
    void operator()(float* samples) const
    {
        std::free(samples);
    }
};

// A thread joined when it is replaced or dropped.
struct Joining_thread {
    std::thread thread;
    Joining_thread() = default;
    Joining_thread(const Joining_thread&) = delete;
    Joining_thread(Joining_thread&&) = default;
    Joining_thread& operator=(const Joining_thread&) = delete;
    Joining_thread& operator=(Joining_thread&& other) noexcept;
    ~Joining_thread();
    void join();
};

// A signal's samples, gathered a block at a time into memory that grows by
// realloc: for a day's record, the C library moves the pages rather than
// copying them, and none is written twice.
struct Sample_buffer {
    std::unique_ptr<float[], Free_samples> samples;
    std::size_t size = 0;
    std::size_t capacity = 0;
    // Makes the pages of the memory just grown present while the samples
    // are decoded, so that the system clears them on another processor.
    Joining_thread populating;
};

// Makes room for the samples a streamed record says it passes, at once,
// so that their memory is neither moved nor made present past its end.
// Throws std::bad_alloc.
void reserve(Sample_buffer& buffer, std::size_t count);

// Appends the block's samples, each the value of its code where the block
// gives codes. Throws std::bad_alloc.
void append_block(Sample_buffer& buffer, const Sample_block& block);

// Waits for the pages being made present, and gives back the memory past
// the samples.
void finish(Sample_buffer& buffer);
