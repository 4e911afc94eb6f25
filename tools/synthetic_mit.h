#pragma once

// Synthetic two-signal ECG records in the MIT format, written with the tests'
// MIT writer: the import benchmark's record and the archives of the tests
// and of the batch benchmark.
#include <cstdint>
#include <string>
#include <vector>

#include "mit_writer.h"

// Beats 0.7 to 0.95 s apart from a third of a second on, each a normal beat
// (code 1) but every 50th, a PVC (code 5), at `rate` frames per second.
std::vector<Mit_annotation> synthetic_beats(int rate, long long frames, std::uint64_t& random);

// Frames `start` to `start + count` of two signals around `beats`: a lead
// and one at -0.6 times it, each with noise of its own, in ADC units of 200
// per millivolt within -2047 to 2047.
std::vector<std::vector<int>> synthetic_signals(const std::vector<Mit_annotation>& beats, int rate,
                                                long long start, long long count, std::uint64_t& random);

struct Synthetic_mit {
    // The record: DIR/NAME.hea and DIR/NAME.atr (a space in NAME is an
    // underscore on the header's record line, whose fields spaces separate).
    std::string name;
    std::string signal_file; // as the header names it, beside the header
    int format = 212;
    int rate = 360;
    long long frames = 0;
    bool beats = true; // without: only noise annotations
    std::uint64_t seed = 1;
};

// Writes the record's header, signal file (an hour at a time) and
// annotation file; returns the signal file's size. Throws
// std::runtime_error naming the file that cannot be written.
std::uintmax_t write_synthetic_mit(const std::string& dir, const Synthetic_mit& record);

// Writes `bytes` to `path`, replacing it or appended to it; throws
// std::runtime_error naming the file.
void write_whole(const std::string& path, const std::string& bytes, bool append = false);
