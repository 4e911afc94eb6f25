#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where one signal lies in its signal file, and how its samples become
// physical values. A frame of the file holds each of its signals'
// samples in turn.
struct Mit_signal {
    std::string folder; // the record's, which the signal file must lie beneath
    std::string path;   // of the signal file, beginning with the folder
    int format = 0;
    long long byte_offset = 0;
    int frame_size = 1;        // the samples of a frame, of all the file's signals
    int first_in_frame = 0;    // the place of the signal's first sample in a frame
    int samples_per_frame = 1; // the signal's
    int skew = 0;              // in frames: the signal's frame k is the file's frame k + skew
    int signals_in_file = 1;   // the FLAC formats: the stream's channels
    int index_in_file = 0;     // the FLAC formats: the signal's channel
    double gain = 200;
    int baseline = 0;
    int initial_value = 0; // format 8 only: the value before the first sample
};

struct Mit_samples {
    // (sample - baseline) / gain, and NaN where the sample is the format's
    // mark of an invalid sample (its lowest value: -2048 in format 212) and
    // for the last frames of a skewed signal, which the file does not hold.
    std::vector<float> values;
    // The sum modulo 2^16 of the signal's samples in the file's first frames
    // (as many as the record has), as a header gives it.
    unsigned checksum = 0;
};

// The frames to read of a signal whose file holds `held`: the header's
// count, or all where it gives none. Throws Import_error where the file
// holds fewer, or none.
std::uint64_t frames_of(const Mit_signal& signal, std::optional<long long> frame_count, std::uint64_t held);
