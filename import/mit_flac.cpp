#include "mit_flac.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <FLAC/stream_decoder.h>
#include <unistd.h>

#include "messages.h"
#include "parse_number.h"
#include "record.h"
#include "system_calls.h"

namespace {

constexpr const char* not_flac = "not a FLAC stream, or a damaged one";

// What the decoder's callbacks share: where the stream is read, the chosen
// channel's samples taken so far, and the first fault found.
struct Flac_reading {
    const Mit_signal& signal;
    int fd;
    std::uint64_t at;        // the next byte of the stream
    int bits;                // of the format
    std::uint64_t skipped;   // the skew's samples, left off the start
    std::uint64_t wanted;    // the samples taken, past which decoding stops
    std::uint64_t summed;    // the samples the checksum covers
    std::uint64_t taken = 0; // of the chosen channel
    std::uint32_t sum = 0;
    // Where set, each FLAC frame's samples are passed on to it in `values`
    // as they are decoded; else `values` holds them all.
    const Sample_blocks* take = nullptr;
    std::vector<float> values = {};
    // Where passed on and of at most 16 bits, the samples go as their codes,
    // each less the format's lowest value, with the value of each code made
    // once.
    std::vector<float> of_code = {};
    std::vector<std::uint16_t> codes = {};
    std::string fault = {};                // a reason for the file's name; empty while all is well
    int read_error = 0;                    // errno of a failed read
    std::exception_ptr taking_failed = {}; // what `take` threw, which must not cross libFLAC
};

float physical_value(const Mit_signal& signal, std::int64_t value)
{
    return nearest_float((static_cast<double>(value) - signal.baseline) / signal.gain);
}

FLAC__StreamDecoderReadStatus read_stream(const FLAC__StreamDecoder* /*decoder*/, FLAC__byte buffer[],
                                          std::size_t* bytes, void* data)
{
    auto& reading = *static_cast<Flac_reading*>(data);
    const ssize_t got = retry_interrupted(
        [&] { return ::pread(reading.fd, buffer, *bytes, static_cast<off_t>(reading.at)); });
    if (got < 0) {
        reading.read_error = errno;
        return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    *bytes = static_cast<std::size_t>(got);
    reading.at += static_cast<std::uint64_t>(got);
    // A read of zero bytes is the file's end; a short read is passed on as it is.
    return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM
                    : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus write_frame(const FLAC__StreamDecoder* /*decoder*/, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* data)
{
    auto& reading = *static_cast<Flac_reading*>(data);
    const Mit_signal& signal = reading.signal;
    if (frame->header.channels != static_cast<unsigned>(signal.signals_in_file)) {
        reading.fault = "a FLAC stream of " + std::to_string(frame->header.channels) + " channels, not the " +
                        std::to_string(signal.signals_in_file) + " signals of the header";
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    if (frame->header.bits_per_sample != static_cast<unsigned>(reading.bits)) {
        reading.fault = "a FLAC stream of " + std::to_string(frame->header.bits_per_sample) +
                        "-bit samples, not the format's " + std::to_string(reading.bits);
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const FLAC__int32* const samples = buffer[signal.index_in_file];
    if (reading.take != nullptr) {
        reading.values.clear();
        reading.codes.clear();
    }
    const std::int64_t invalid = -(std::int64_t{1} << (reading.bits - 1));
    for (unsigned i = 0; i < frame->header.blocksize && reading.taken < reading.wanted;
         ++i, ++reading.taken) {
        const std::int64_t value = samples[i];
        if (reading.taken < reading.summed) {
            reading.sum += static_cast<std::uint32_t>(value);
        }
        if (reading.taken < reading.skipped) {
            continue;
        }
        if (!reading.of_code.empty()) {
            reading.codes.push_back(static_cast<std::uint16_t>(value - invalid));
        } else {
            reading.values.push_back(value == invalid ? std::numeric_limits<float>::quiet_NaN()
                                                      : physical_value(signal, value));
        }
    }
    if (reading.take != nullptr && (!reading.values.empty() || !reading.codes.empty())) {
        try {
            (*reading.take)(
                reading.of_code.empty()
                    ? Sample_block{reading.values.size(), reading.values.data()}
                    : Sample_block{reading.codes.size(), nullptr, reading.codes.data(), &reading.of_code});
        } catch (...) {
            reading.taking_failed = std::current_exception();
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
    }
    return reading.taken < reading.wanted ? FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE
                                          : FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
}

// Frames the decoder cannot read it skips, and says so here: the file is
// refused.
void note_error(const FLAC__StreamDecoder* /*decoder*/, FLAC__StreamDecoderErrorStatus /*status*/, void* data)
{
    auto& reading = *static_cast<Flac_reading*>(data);
    // A fault already set says more than this general one, so it stays.
    if (reading.fault.empty()) {
        reading.fault = not_flac;
    }
}

} // namespace

// mit_flac_missing.cpp defines the same two functions for a build without libFLAC, so a build
// links one file or the other.
bool flac_formats_decoded()
{
    return true;
}

namespace {

// Decodes the stream, passing its samples on where `take` is set, else
// holding them in the reading's values; throws where it fails, before the
// frames are counted.
Flac_reading decode_flac(const Mit_signal& signal, int fd, int bits, std::optional<long long> frame_count,
                         const Sample_blocks* take)
{
    const auto per_frame = static_cast<std::uint64_t>(signal.samples_per_frame);
    const auto skew = static_cast<std::uint64_t>(signal.skew);
    constexpr std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
    Flac_reading reading{
        signal,
        fd,
        static_cast<std::uint64_t>(signal.byte_offset),
        bits,
        skew * per_frame,
        frame_count.has_value() ? (static_cast<std::uint64_t>(*frame_count) + skew) * per_frame : all,
        frame_count.has_value() ? static_cast<std::uint64_t>(*frame_count) * per_frame : all};
    reading.take = take;
    if (take != nullptr && bits <= 16) {
        const std::int64_t invalid = -(std::int64_t{1} << (bits - 1));
        reading.of_code.resize(std::size_t{1} << static_cast<unsigned>(bits));
        reading.of_code[0] = std::numeric_limits<float>::quiet_NaN();
        for (std::size_t code = 1; code < reading.of_code.size(); ++code) {
            reading.of_code[code] = physical_value(signal, static_cast<std::int64_t>(code) + invalid);
        }
    }
    const std::unique_ptr<FLAC__StreamDecoder, void (*)(FLAC__StreamDecoder*)> decoder(
        FLAC__stream_decoder_new(), FLAC__stream_decoder_delete);
    if (decoder == nullptr) {
        throw std::bad_alloc();
    }
    if (FLAC__stream_decoder_init_stream(decoder.get(), read_stream, nullptr, nullptr, nullptr, nullptr,
                                         write_frame, nullptr, note_error,
                                         &reading) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        throw Import_error(signal.path + ": libFLAC cannot start its decoder");
    }
    const bool decoded = FLAC__stream_decoder_process_until_end_of_stream(decoder.get()) != 0;
    if (reading.taking_failed) {
        std::rethrow_exception(reading.taking_failed);
    }
    if (reading.read_error != 0) {
        errno = reading.read_error;
        throw Import_error(errno_message(signal.path));
    }
    if (!reading.fault.empty()) {
        throw Import_error(signal.path + ": " + reading.fault);
    }
    if (!decoded && reading.taken < reading.wanted) {
        throw Import_error(signal.path + ": " + not_flac);
    }
    return reading;
}

} // namespace

Mit_samples read_flac_signal(const Mit_signal& signal, int fd, int bits, std::optional<long long> frame_count)
{
    const auto per_frame = static_cast<std::uint64_t>(signal.samples_per_frame);
    Flac_reading reading = decode_flac(signal, fd, bits, frame_count, nullptr);
    const std::uint64_t frames = frames_of(signal, frame_count, reading.taken / per_frame);
    Mit_samples samples;
    samples.values = std::move(reading.values);
    samples.values.resize(frames * per_frame, std::numeric_limits<float>::quiet_NaN());
    samples.checksum = reading.sum & 0xffffU;
    return samples;
}

unsigned stream_flac_signal(const Mit_signal& signal, int fd, int bits, long long frame_count,
                            const Sample_blocks& take)
{
    const auto per_frame = static_cast<std::uint64_t>(signal.samples_per_frame);
    const Flac_reading reading = decode_flac(signal, fd, bits, frame_count, &take);
    const std::uint64_t frames = frames_of(signal, frame_count, reading.taken / per_frame);
    // NaN where the file holds no sample: the last frames of a skewed signal.
    const std::uint64_t passed = reading.taken > reading.skipped ? reading.taken - reading.skipped : 0;
    const std::vector<float> missing(1U << 12U, std::numeric_limits<float>::quiet_NaN());
    for (std::uint64_t left = frames * per_frame - passed; left > 0;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, missing.size()));
        take({count, missing.data()});
        left -= count;
    }
    return reading.sum & 0xffffU;
}
