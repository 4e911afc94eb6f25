#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "record.h"

struct Free_samples {
    void operator()(float* samples) const
    {
        std::free(samples);
    }
};

// A signal's samples, gathered a block at a time into memory that grows by
// realloc: for a day's record, the C library moves the pages rather than
// copying them, and none is written twice.
struct Sample_buffer {
    std::unique_ptr<float[], Free_samples> samples;
    std::size_t size = 0;
    std::size_t capacity = 0;
};

// Appends the block's samples, each the value of its code where the block
// gives codes. Throws std::bad_alloc.
void append_block(Sample_buffer& buffer, const Sample_block& block);
