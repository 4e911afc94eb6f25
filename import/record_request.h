#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <getopt.h>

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
    bool detect = false;   // the beats of the QRS detector, not the record's annotations
    std::string beats;     // a beat file of another tool's, where given
    double beats_rate = 0; // of its sample numbers; 0 where its times are seconds
    std::string record;
    bool mit = false; // the record is an MIT header (or its record's name), not an EDF+/BDF+ file
};

// An option argument or a combination of options that the importer refuses;
// the message names the option.
struct Usage_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The importer's options, which beat-amplitude-measure takes too: the short
// ones, and the long ones' getopt_long values; a tool's own long options
// take values from import_options_end on.
constexpr const char* import_short_options = "c:a:b:";
enum Import_option {
    resample_option = 1000,
    detect_option,
    beats_option,
    beats_rate_option,
    import_options_end
};

// The importer's long options, then `own`, then the entry of zeros that
// ends the list for getopt_long.
std::vector<option> long_options_with(std::initializer_list<option> own);

// Takes option `c`, getopt_long's value, with `argument` into `request`;
// false where it is none of the importer's. Throws Usage_error.
bool take_import_option(Record_request& request, int c, const std::string& argument);

// The signal of `-c ARGUMENT`: a number where the argument is all digits, a
// name otherwise. Throws Usage_error.
Signal_choice signal_choice_of(const std::string& argument);

// The beat text of `-b TEXT[=LABEL]`. Throws Usage_error.
Beat_text beat_text_of(const std::string& argument);

// The annotator of `-a ANNOTATOR`. Throws Usage_error.
std::string annotator_of(const std::string& argument);

// The file of `--beats FILE`. Throws Usage_error.
std::string beat_file_of(const std::string& argument);

// The rate of `--beats-rate RATE`: a number above 0. Throws Usage_error.
double beats_rate_of(const std::string& argument);

// The one RECORD that the command line holds after its options (from
// `first` on). Throws Usage_error where there is none or more than one.
std::string record_argument(int argc, char** argv, int first);

// Sets `request.record` to `record`, an MIT record's header where it names
// one, and checks the options against each other and against its kind.
// Throws Usage_error.
void choose_record(Record_request& request, const std::string& record);

// The record the request names, its beats from its annotations, the
// detector or a beat file, at the measurement's rate: resampled where
// asked, refused where not. Its signal is streamed wherever it can be
// (see open_mit_record and open_edf_record). Throws Import_error.
Record read_requested_record(const Record_request& request);
