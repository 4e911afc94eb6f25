#pragma once

#include <set>
#include <string>
#include <vector>

#include "record.h"

// The beats of a text file of beat times, as other tools and detectors
// write them: one beat a line, its time, then optionally its label (one
// word; a beat without one is not classified, Q), the fields apart by
// commas, semicolons, tabs or spaces, each perhaps in double quotes. Blank
// lines and lines that start with # are skipped, and so is a first line
// whose time is not a number (a CSV file's column names).
struct Beat_file {
    Beat_file() = default;
    // Moved, never copied: the beats point into the labels.
    Beat_file(const Beat_file&) = delete;
    Beat_file& operator=(const Beat_file&) = delete;
    Beat_file(Beat_file&&) = default;
    Beat_file& operator=(Beat_file&&) = default;
    ~Beat_file() = default;

    std::vector<Record_beat> beats;
    double ticks_per_second = 0;  // of the beats' times
    std::set<std::string> labels; // those that are no standard label, which the beats point to
};

// Reads the beat file `path`: times in seconds where `sample_rate` is 0,
// sample numbers at `sample_rate` samples per second otherwise. Each beat
// goes to the sample of `record` nearest its time, a half up, as an
// annotation does; a beat before or past the signal, out of time order or
// not of the form above is an error naming its line. Throws Import_error.
Beat_file read_beat_file(const std::string& path, double sample_rate, const Record& record,
                         long long sample_count);
