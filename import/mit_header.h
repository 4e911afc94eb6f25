#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One signal line of an MIT (WFDB) header, with the header's defaults filled
// in where a field is left out.
struct Mit_signal_line {
    int line = 0; // in the header, for messages
    std::string file_name;
    int format = 0;
    int samples_per_frame = 1;
    int skew = 0;
    long long byte_offset = 0;
    double gain = 200; // ADC units per physical unit
    int baseline = 0;  // the ADC value of physical zero; ADC zero by default
    int adc_zero = 0;
    int initial_value = 0; // the value before the first sample; ADC zero by default
    std::optional<int> checksum;
    std::string description;  // the rest of the line, by which a user can choose the signal
    std::string units = "mV"; // of the physical values: the gain field's, WFDB's default
};

// A segment of a multi-segment record: the record NAME.hea beside its
// header, or, named "~", a gap without signals.
struct Mit_segment {
    int line = 0; // in the header, for messages
    std::string name;
    long long frame_count = 0;
};

struct Mit_header {
    double frequency = 250;               // frames per second
    std::optional<long long> frame_count; // none: the signal file's size tells
    std::vector<Mit_signal_line> signals; // none in a multi-segment record's header
    std::vector<Mit_segment> segments;    // of a multi-segment record
};

// Reads a header's text; `path` names it in errors. Throws Import_error for a
// damaged header, and for one that names more signals (or segments) than it
// describes.
Mit_header parse_mit_header(std::string_view text, const std::string& path);

// The longest header line read: a line of a signal's fields and its
// description takes a few hundred bytes.
constexpr std::size_t longest_header_line = 1U << 16U;

// Reads the header file `path` as parse_mit_header reads a text, one line
// at a time, up to its last signal line; a line longer than
// longest_header_line is an error.
Mit_header read_mit_header(const std::string& path);

// The same for a header that a record's header names, a segment's or a
// layout's, opened beneath the record's folder `folder` as its other files
// are (open_record_file), so that no link leads it elsewhere.
Mit_header read_record_header(const std::string& folder, const std::string& path);
