#pragma once

#include <cstdint>

// One beat of the beat list: columns 1, 3 and 5 of its line.
struct Listed_beat {
    std::int32_t col0 = 0;
    std::int32_t col2 = 0;
    std::int32_t position = 0; // index of the beat's sample in the signal
};

// Milliseconds to samples at 360 per second, truncated toward zero.
std::int32_t ms_to_samples(std::int32_t ms);

// The samples 45 ms and 105 ms after the beat. They are 64-bit so that no
// position, however large or small, overflows on the way.
std::int64_t early_index(const Listed_beat& beat);
std::int64_t late_index(const Listed_beat& beat);
