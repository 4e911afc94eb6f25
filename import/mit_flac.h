#pragma once

#include <optional>

#include "mit_samples.h"

// Whether this build decodes the FLAC formats (with libFLAC).
bool flac_formats_decoded();

// Reads a signal of the FLAC stream of the open signal file `fd`, one FLAC
// channel for each signal of the file, of `bits`-bit samples, as
// read_mit_signal reads the other formats. Throws Import_error.
Mit_samples read_flac_signal(const Mit_signal& signal, int fd, int bits,
                             std::optional<long long> frame_count);
