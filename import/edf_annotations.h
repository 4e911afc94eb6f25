#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "input_file.h"

// Where an annotation signal's bytes lie in each data record.
struct Annotation_signal {
    std::uint64_t offset = 0;
    std::uint64_t bytes = 0;
};

// An EDF+ or BDF+ file's data records, as far as its annotations go.
struct Edf_records {
    std::uint64_t header_bytes = 0; // before the first
    std::uint64_t record_bytes = 0;
    std::uint64_t count = 0;
    long long duration = 0;                            // of each, in EDFlib's time unit
    std::vector<Annotation_signal> annotation_signals; // in the file's order
};

// Takes an annotation: its onset from the start of the first data record,
// in EDFlib's time unit, and its text as EDFlib keeps it (its first 512
// bytes).
using Annotation_take = std::function<void(long long onset, std::string_view text)>;

// Passes the annotations of the records' time-stamped annotation lists to
// `take` in the file's order, bar each record's time-keeping one, and
// returns their count, a MiB of data records read at a time. Throws
// Import_error naming the data record where a list is damaged, or where a
// record's time does not follow the one before.
std::uint64_t read_edf_annotations(const Input_file& file, const Edf_records& records,
                                   const std::string& path, const Annotation_take& take);
