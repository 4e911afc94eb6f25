#pragma once

#include <string>

#include "record.h"

// Converts the record's signal to the measurement's rate: N samples become
// N x 360 / rate, rounded down, aligned in time with the original, through
// the polyphase filter of polyphase.h as the samples come, where the two
// rates are a ratio of small whole numbers, and otherwise with the record
// held whole, through libsamplerate's best sinc converter. Each beat moves
// to the sample nearest its time, a half up, computed from its time in the
// record's ticks, and its time becomes that sample's. `path` names the
// record in errors. The record's stream_samples then passes the converted
// samples where it converts them as they come.
void stream_at_measurement_rate(Record& record, const std::string& path);

// The same, with the converted samples held in the record's samples.
void resample_to_measurement_rate(Record& record, const std::string& path);
