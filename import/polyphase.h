#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "record.h"

// A converter of a signal from one rate to another whose ratio is a ratio
// of small whole numbers, as record rates give: output sample j lies at
// input position j x down / up, and is the input through a linear-phase
// Kaiser-windowed sinc centred there, band-limited to below half the lower
// rate. `up` phases of the filter are made once.
struct Polyphase {
    long long up = 1;
    long long down = 1;
    int reach = 0;                   // input samples on each side of an output's position
    std::size_t taps = 0;            // 2 x reach: those of a phase
    std::vector<float> coefficients; // phase after phase
};

// The filter's band, as fractions of half the lower rate, and its stopband
// attenuation in dB.
constexpr double passband_edge = 0.87;
constexpr double stopband_edge = 0.97;
constexpr double stopband_attenuation = 100;

// The converter from `from_rate` to `to_rate`; none where their ratio needs
// more phases than a small table holds (more than 4096), or a denominator
// of more than 1024 in the input rate.
std::optional<Polyphase> polyphase_between(double from_rate, double to_rate);

// Converts the samples that `stream` passes, `input_count` in all, to
// `output_count` samples at the other rate, passed to `take` a block at a
// time, with zeros beyond either end of the input.
void convert(const Polyphase& filter, const std::function<void(const Sample_blocks& take)>& stream,
             long long output_count, const Sample_blocks& take);
