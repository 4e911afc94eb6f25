#pragma once

#include <optional>

#include "mit_samples.h"
#include "record.h"

// Whether this build decodes the FLAC formats (with libFLAC).
bool flac_formats_decoded();

// Reads a signal of the FLAC stream of the open signal file `fd`, one FLAC
// channel for each signal of the file, of `bits`-bit samples, as
// read_mit_signal reads the other formats. Throws Import_error.
Mit_samples read_flac_signal(const Mit_signal& signal, int fd, int bits,
                             std::optional<long long> frame_count);

// read_flac_signal for a signal whose header counts its frames, but passing
// the samples to `take` in order, a FLAC frame at a time, as they are
// decoded; the file's faults, and its holding fewer frames, are found at the
// end. Returns the checksum.
unsigned stream_flac_signal(const Mit_signal& signal, int fd, int bits, long long frame_count,
                            const Sample_blocks& take);
