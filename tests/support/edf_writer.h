#pragma once

// EDF+ and BDF+ files for the importer's tests, written with EDFlib.
#include <string>
#include <vector>

struct Edf_annotation {
    double sample; // at the file's rate; a fraction lies between two samples
    const char* text;
};

// An EDF+ or BDF+ file of signals in data records of one second, with
// annotations at the given samples: the first signal at `rate` per second,
// each other at the rate that its length over the first's gives.
void write_edf(const std::string& path, int filetype, int rate, const std::vector<std::vector<int>>& signals,
               const std::vector<Edf_annotation>& annotations, double physical_max, double physical_min);

// Annotations of beats and of other things, and the beat list they give.
extern const std::vector<Edf_annotation> edf_annotations;
extern const std::string edf_beat_list;
