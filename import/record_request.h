#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "edf_record.h"
#include "record.h"
#include "signal_choice.h"

// What the importer's options ask of a record, shared by beat-amplitude-import
// and beat-amplitude-measure.
struct Record_request {
    Signal_choice signal;
    std::string annotator;
    std::vector<Beat_text> beat_texts;
    bool resample = false;
    std::string record;
    bool mit = false; // the record is an MIT header (or its record's name), not an EDF+/BDF+ file
};

// An option argument or a combination of options that the importer refuses;
// the message names the option.
struct Usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The signal of `-c ARGUMENT`: a number where the argument is all digits, a
// name otherwise. Throws Usage_error.
Signal_choice signal_choice_of(const std::string& argument);

// The beat text of `-b TEXT[=LABEL]`. Throws Usage_error.
Beat_text beat_text_of(const std::string& argument);

// The annotator of `-a ANNOTATOR`. Throws Usage_error.
std::string annotator_of(const std::string& argument);

// Sets `request.record` to `record`, an MIT record's header where it names
// one, and checks the options against its kind. Throws Usage_error.
void choose_record(Record_request& request, const std::string& record);

// The record the request names, at the measurement's rate: resampled where
// asked, refused where not. Throws Import_error.
Record read_requested_record(const Record_request& request);
