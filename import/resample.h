#pragma once

#include <string>

#include "record.h"

// Converts the record's signal to the measurement's rate with
// libsamplerate's best sinc converter: N samples become N x 360 / rate,
// rounded down, aligned in time with the original. Each beat moves to the
// sample nearest its time, a half up, computed from its time in the record's
// ticks, and its time becomes that sample's. `path` names the record in
// errors.
void resample_to_measurement_rate(Record& record, const std::string& path);
