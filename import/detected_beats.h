#pragma once

#include <string>

#include "record.h"

// The label of a beat that the detector found: MIT's code for a beat that is
// not classified.
constexpr const char* detected_beat_label = "Q";

// Replaces the record's beats with those the QRS detector finds in its
// signal, at the signal's own rate, each labelled detected_beat_label; a
// signal decoded as it is written is read whole first. Throws Import_error
// naming `path` where it finds none.
void detect_beats(Record& record, const std::string& path);
