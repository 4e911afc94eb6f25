#pragma once

#include <optional>

#include "mit_signal.h"

// The bits of a sample of a FLAC signal format (8, 16 and 24 for 508, 516
// and 524), or 0 for any other format.
inline int flac_format_bits(int format)
{
    return format == 508 ? 8 : format == 516 ? 16 : format == 524 ? 24 : 0;
}

// Whether this build decodes the FLAC formats (with libFLAC).
bool flac_formats_decoded();

// Reads a signal of the FLAC stream of the open signal file `fd`, one FLAC
// channel for each signal of the file, as read_mit_signal reads the other
// formats. Throws Import_error.
Mit_samples read_flac_signal(const Mit_signal& signal, int fd, std::optional<long long> frame_count);
