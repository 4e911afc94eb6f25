#pragma once

#include <ostream>

// The program's whole run in the current folder: reads the beat list
// "100.qrs" and the signal "100_extracted.dat", then writes to `out`, for each
// of the first 1000 beats, the sample 45 ms after it minus the sample 105 ms
// after it, one per line. Returns the exit status: 0, or 1 after an error on
// `err`, with nothing written to `out` unless writing it failed part-way.
int run(std::ostream& out, std::ostream& err);
