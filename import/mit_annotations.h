#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "record.h"

struct Mit_annotations {
    // In time order, each with its time as its sample until the record's
    // reader places it; a subtype fits in a signed char, as WFDB keeps it.
    std::vector<Record_beat> beats;
    std::size_t count = 0; // of all annotations, beats or not
    // Where a note at the file's start gives a time resolution, the times
    // count its ticks; frames of the record otherwise.
    std::optional<double> ticks_per_second;
};

// Reads an annotation file in the MIT format: 16-bit little-endian words of a
// 6-bit code and a 10-bit field, with the SKIP, NUM, SUB, CHN and AUX entries.
// `path` names it in errors. Throws Import_error for a damaged file, for a
// file of text only (not an annotation file), and for a beat before the
// record's start.
Mit_annotations parse_mit_annotations(std::string_view bytes, const std::string& path);
