#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "beats.h"
#include "record.h"

// The samples at the two points of each beat, picked from a signal passed a
// block at a time, so that the signal is never held whole. The beats may
// come in any order: each block gives the points that fall in it.
struct Point_samples {
    std::vector<Beats> beats;
    std::vector<std::uint32_t> order; // of the beats by position; empty where already in order
    std::vector<float> early;         // beat k's sample at early_index, where inside
    std::vector<float> late;          // and at late_index
    std::uint64_t sample_count = 0;   // of the blocks taken so far
    std::size_t next_early = 0;       // in the order, the first beat whose early sample is to come
    std::size_t next_late = 0;
    const std::vector<float>* code_values = nullptr; // the table `code_samples` was made from
    std::vector<float> code_samples;                 // each code's sample, as read
};

// Ready to take the signal of `beats`.
Point_samples points_of(std::vector<Beats> beats);

// Takes the next block of an importer's signal, each sample as beat-amplitude
// reads the text the importer writes for it.
void take_block(Point_samples& points, const Sample_block& block);

// Takes the next samples of a signal already as beat-amplitude reads it.
void take_read_samples(Point_samples& points, const std::vector<float>& samples);

// Whether both points of beat k lie inside the signal taken.
bool is_inside(const Point_samples& points, std::size_t k);
