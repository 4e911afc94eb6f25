#pragma once

#include <string>
#include <vector>

#include "record.h"
#include "signal_choice.h"

// An annotation text that marks a beat besides the standard beat labels, and
// the label its beats get.
struct Beat_text {
    std::string text;
    std::string label;
};

// Reads the chosen signal (annotation signals are not counted, and a name is
// a signal's label) of an EDF, EDF+, BDF or BDF+ file through EDFlib, and the beats among its
// annotations: those whose whole text is a standard beat label or the text of
// one of `beat_texts`, whose labels the beats then point to: `beat_texts`
// must outlive the record. A file without them is an error where
// `beats_needed`. Throws Import_error.
Record read_edf_record(const std::string& path, const Signal_choice& choice,
                       const std::vector<Beat_text>& beat_texts, bool beats_needed = true);

// read_edf_record, but the signal is not held: the record's stream_samples
// reads it from the file as it is written, a block of data records at a
// time, throwing Import_error where that fails.
Record open_edf_record(const std::string& path, const Signal_choice& choice,
                       const std::vector<Beat_text>& beat_texts, bool beats_needed = true);
