#pragma once

#include <cstddef>
#include <string>

#include "record_request.h"

// What beat-amplitude-measure is asked to measure.
struct Measure_request {
    Record_request record; // a record the importer reads, unless `folder`
    std::string folder;    // where set, a folder holding 100.qrs and 100_extracted.dat
    bool all = false;      // every beat, not the first 1000
    bool beat_lines = false;
};

// The report, and what goes with it.
struct Measurement {
    std::string report;       // one line per beat measured, as beat-amplitude writes it
    std::string beat_lines;   // with `beat_lines`: the beat list's lines of those beats
    std::size_t left_out = 0; // with `all`: the beats whose points lie outside the signal
};

// Whether `path` is a folder that holds the beat list 100.qrs.
bool is_text_folder(const std::string& path);

// Measures the record as beat-amplitude measures the inputs the importer
// writes for it (the folder's own inputs), without writing them. Without
// `all`, the first 1000 beats, and a beat outside the signal is an error.
// Throws Import_error naming the file or the beat at fault.
Measurement measure(const Measure_request& request);
