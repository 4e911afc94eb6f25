#pragma once

#include <ostream>
#include <string>

#include "sample_kernels.h"

// The program's whole run in the current folder: reads the beat list
// "100.qrs" and the signal "100_extracted.dat", then writes to `out`, for each
// of the first 1000 beats, the sample 45 ms after it minus the sample 105 ms
// after it, one per line. `kernel`, which must be supported, converts the
// signal's lines. Returns the exit status: 0, or 1 with the error in
// `error_line`, one whole line ("beat-amplitude: ...\n") for the caller to
// write in one piece; nothing is written to `out` unless writing it failed
// part-way.
int run(std::ostream& out, std::string& error_line, Sample_kernel kernel);
