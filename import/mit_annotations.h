#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "record.h"

struct Mit_annotations {
    // In time order, their times in samples; a subtype fits in a signed char,
    // as WFDB keeps it.
    std::vector<Beat> beats;
    std::size_t count = 0; // of all annotations, beats or not
};

// Reads an annotation file in the MIT format: 16-bit little-endian words of a
// 6-bit code and a 10-bit field, with the SKIP, NUM, SUB, CHN and AUX entries.
// `path` names it in errors. Throws Import_error for a damaged file, for a
// beat before the record's start, and for times that are not samples (a file
// of another time resolution).
Mit_annotations parse_mit_annotations(std::string_view bytes, const std::string& path);
