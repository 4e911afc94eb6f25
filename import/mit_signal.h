#pragma once

#include <optional>
#include <string>
#include <vector>

// Whether the reader decodes MIT signal format `format`: 8, 16, 24, 32, 61,
// 80, 160, 212, 310 or 311.
bool is_supported_format(int format);

// Where one signal lies in its signal file, and how its samples become
// physical values.
struct Mit_channel {
    std::string folder; // the record's, which the signal file must lie beneath
    std::string path;   // of the signal file, beginning with the folder
    int format = 0;
    long long byte_offset = 0;
    int signals_in_file = 1; // interleaved: a frame holds one sample of each
    int position = 0;        // the channel's place in a frame, from 0
    double gain = 200;
    int baseline = 0;
    int initial_value = 0; // format 8 only: the value before the first sample
};

struct Mit_samples {
    // (sample - baseline) / gain, and NaN where the sample is the format's
    // mark of an invalid sample (its lowest value: -2048 in format 212).
    std::vector<float> values;
    // The sum of the samples modulo 2^16, as a header gives it.
    unsigned checksum = 0;
};

// Reads a supported format's channel: `frames` samples, or as many as the file
// holds when none are given. Throws Import_error when the file cannot be
// read or holds fewer, or none; checks the file's size before it allocates.
Mit_samples read_mit_channel(const Mit_channel& channel, std::optional<long long> frames);
