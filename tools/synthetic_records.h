#pragma once

// Synthetic records of the kinds beside a plain MIT one, a day long for the
// import's memory tests and benchmark: an EDF+ or BDF+ file (through EDFlib)
// and a multi-segment MIT record.
#include <string>

// An EDF+ file (BDF+ where `bdf`) of one signal at `rate` per second in data
// records of one second, `seconds` long, with a beat annotation ("N" or
// "V") at each beat. Throws std::runtime_error naming the file.
void write_synthetic_edf(const std::string& path, int rate, long long seconds, bool bdf = false);

// A multi-segment MIT record DIR/NAME.hea of `segments` segments of two
// signals in format `format` at 360 per second, each `segment_seconds` long,
// with its beats in DIR/NAME.atr. Throws std::runtime_error naming the file
// that cannot be written.
void write_synthetic_segments(const std::string& dir, const std::string& name, int segments,
                              long long segment_seconds, int format = 212);

// A two-signal MIT record DIR/NAME.hea in FLAC format 516 (through libFLAC,
// in a build that has it) at 360 per second, `seconds` long, with its beats
// in DIR/NAME.atr. Throws std::runtime_error naming the file.
void write_synthetic_flac(const std::string& dir, const std::string& name, long long seconds);
