/*
 * Writes a two-signal record whose samples form one FLAC stream, with a text header and an
 * annotation file beside it. The beats are drawn first for the whole length, then the signals are
 * made from them an hour at a time with the same random state, encoded and summed. The header
 * comes after the encoding because its checksums cover all samples.
 */
#include <memory>
#include <stdexcept>
#include <vector>

#include <FLAC/stream_encoder.h>

#include "synthetic_mit.h"
#include "synthetic_records.h"

void write_synthetic_flac(const std::string& dir, const std::string& name, long long seconds)
{
    constexpr int rate = 360;
    const long long frames = seconds * rate;
    const std::string path = dir + "/" + name + ".dat";
    // The deleter frees the encoder on the throwing paths below too.
    const std::unique_ptr<FLAC__StreamEncoder, void (*)(FLAC__StreamEncoder*)> encoder(
        FLAC__stream_encoder_new(), FLAC__stream_encoder_delete);
    if (encoder == nullptr || FLAC__stream_encoder_set_channels(encoder.get(), 2) == 0 ||
        FLAC__stream_encoder_set_bits_per_sample(encoder.get(), 16) == 0 ||
        FLAC__stream_encoder_set_sample_rate(encoder.get(), rate) == 0 ||
        FLAC__stream_encoder_init_file(encoder.get(), path.c_str(), nullptr, nullptr) !=
            FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        throw std::runtime_error(path + ": the FLAC encoder cannot start");
    }
    std::uint64_t random = 13;
    const std::vector<Mit_annotation> beats = synthetic_beats(rate, frames, random);
    // Unsigned, so that a long record wraps instead of overflowing; a negative sample still
    // subtracts, as 5 plus -1 converted gives 4.
    unsigned sums[2] = {0, 0};
    const long long hour = 3600LL * rate;
    for (long long start = 0; start < frames; start += hour) {
        const std::vector<std::vector<int>> signals =
            synthetic_signals(beats, rate, start, std::min(hour, frames - start), random);
        std::vector<FLAC__int32> interleaved;
        for (std::size_t i = 0; i < signals.front().size(); ++i) {
            for (std::size_t s = 0; s < 2; ++s) {
                interleaved.push_back(signals[s][i]);
                sums[s] += static_cast<unsigned>(signals[s][i]);
            }
        }
        // The count is of frames, not values: 1296000 for a full hour, with twice as many integers
        // in the buffer.
        if (FLAC__stream_encoder_process_interleaved(encoder.get(), interleaved.data(),
                                                     static_cast<unsigned>(signals.front().size())) == 0) {
            throw std::runtime_error(path + ": the FLAC encoder failed");
        }
    }
    // Encodes what is still buffered and completes the file, so a failure can first show here.
    if (FLAC__stream_encoder_finish(encoder.get()) == 0) {
        throw std::runtime_error(path + ": the FLAC encoder failed");
    }
    std::string header = name + " 2 360 " + std::to_string(frames) + "\n";
    const char* const leads[] = {"MLII", "V5"};
    for (std::size_t s = 0; s < 2; ++s) {
        header += name + ".dat 516 200 16 0 0 " + std::to_string(mit_checksum_of_sum(sums[s])) + " 0 " +
                  leads[s] + "\n";
    }
    write_whole(dir + "/" + name + ".hea", header);
    write_whole(dir + "/" + name + ".atr", mit_annotation_bytes(beats));
}
