#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

struct Mit_beat {
    long long sample = 0;
    int code = 0;    // a beat code of the MIT annotation format
    int subtype = 0; // WFDB keeps it in a signed char
};

struct Mit_annotations {
    std::vector<Mit_beat> beats; // in time order
    std::size_t count = 0;       // of all annotations, beats or not
};

// Reads an annotation file in the MIT format: 16-bit little-endian words of a
// 6-bit code and a 10-bit field, with the SKIP, NUM, SUB, CHN and AUX entries.
// `path` names it in errors. Throws Import_error for a damaged file and for
// times that are not samples (a file of another time resolution).
Mit_annotations parse_mit_annotations(std::string_view bytes, const std::string& path);
