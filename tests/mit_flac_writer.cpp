/*
 * Encodes signals in memory: the encoder is configured, started, fed one interleaved buffer and
 * finished, while append collects the bytes it emits in the string that is returned. A step that
 * fails throws std::runtime_error.
 */
#include "mit_flac_writer.h"

#include <memory>
#include <stdexcept>

#include <FLAC/stream_encoder.h>

namespace {

FLAC__StreamEncoderWriteStatus append(const FLAC__StreamEncoder* /*encoder*/, const FLAC__byte buffer[],
                                      std::size_t bytes, std::uint32_t /*samples*/, std::uint32_t /*frame*/,
                                      void* data)
{
    static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

} // namespace

std::string mit_flac_bytes(int bits, const std::vector<std::vector<int>>& signals)
{
    const std::unique_ptr<FLAC__StreamEncoder, void (*)(FLAC__StreamEncoder*)> encoder(
        FLAC__stream_encoder_new(), FLAC__stream_encoder_delete);
    std::string out;
    // libFLAC takes these settings only before the stream is initialised, so init comes last.
    if (encoder == nullptr ||
        FLAC__stream_encoder_set_channels(encoder.get(), static_cast<unsigned>(signals.size())) == 0 ||
        FLAC__stream_encoder_set_bits_per_sample(encoder.get(), static_cast<unsigned>(bits)) == 0 ||
        FLAC__stream_encoder_set_sample_rate(encoder.get(), 360) == 0 ||
        FLAC__stream_encoder_init_stream(encoder.get(), append, nullptr, nullptr, nullptr, &out) !=
            FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        throw std::runtime_error("the FLAC encoder cannot start");
    }
    std::vector<FLAC__int32> interleaved;
    // Signals {1, 2} and {3, 4} become 1, 3, 2, 4. The first signal sets the length: there must be
    // one, and no other may be shorter.
    for (std::size_t i = 0; i < signals.front().size(); ++i) {
        for (const std::vector<int>& signal : signals) {
            interleaved.push_back(signal[i]);
        }
    }
    // The count is per channel, not the buffer's size. Finishing writes out what the encoder still
    // holds, so it must come before the return.
    if (FLAC__stream_encoder_process_interleaved(encoder.get(), interleaved.data(),
                                                 static_cast<unsigned>(signals.front().size())) == 0 ||
        FLAC__stream_encoder_finish(encoder.get()) == 0) {
        throw std::runtime_error("the FLAC encoder failed");
    }
    return out;
}
