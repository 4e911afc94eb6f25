#pragma once

#include <cstdint>
#include <optional>

#include "mit_samples.h"
#include "record.h"

// Why the reader cannot read MIT signal format `format`, said after "signal
// format N ", or null where it can: it reads 8, 16, 24, 32, 61, 80, 160,
// 212, 310 and 311, and the FLAC formats 508, 516 and 524 where the build
// has libFLAC.
const char* format_refusal(int format);

// Whether a readable format is decoded as it is written, a block at a time
// (mit_signal_frames, stream_mit_signal): all but the FLAC ones, whose files
// hold no count of their frames.
bool is_streamed_format(int format);

// Whether a signal in a readable format is decoded as it is written, a
// block at a time: one in a streamed format, or in a FLAC one where the
// header counts its frames, which are then checked at the end.
bool is_streamed_signal(int format, std::optional<long long> frame_count);

// Reads a readable format's signal: its samples of `frame_count` frames,
// or of as many as the file holds when none are given. Throws Import_error
// when the file cannot be read or holds fewer, or none; checks the file's
// size before it allocates.
Mit_samples read_mit_signal(const Mit_signal& signal, std::optional<long long> frame_count);

// The frames that read_mit_signal reads of a streamed signal, counted from
// its file's size where the header gives none; throws as read_mit_signal
// does before it decodes.
std::uint64_t mit_signal_frames(const Mit_signal& signal, std::optional<long long> frame_count);

// read_mit_signal for a streamed signal, but passing the samples to `take`
// in order, a block at a time, as they are decoded, in memory bounded by a
// block; returns the checksum.
unsigned stream_mit_signal(const Mit_signal& signal, std::optional<long long> frame_count,
                           const Sample_blocks& take);
