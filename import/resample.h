#pragma once

#include <string>

#include "record.h"

// Converts the record's channel to the measurement's rate with
// libsamplerate's best sinc converter: N samples become N x 360 / rate,
// rounded down, aligned in time with the original. Each beat keeps its time
// and moves to the sample nearest it, a half up, computed from its time in
// the record's ticks. `path` names the record in errors.
void resample_to_measurement_rate(Record& record, const std::string& path);
