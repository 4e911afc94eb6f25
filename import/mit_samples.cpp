/*
 * Settles a frame count above zero from the header's and the file's, or throws.
 */
#include "mit_samples.h"

#include "record.h"

std::uint64_t frames_of(const Mit_signal& signal, std::optional<long long> frame_count, std::uint64_t held)
{
    // A surplus is allowed: 90 counted of 100 held gives 90.
    if (frame_count.has_value() && static_cast<std::uint64_t>(*frame_count) > held) {
        throw Import_error(signal.path + ": holds " + std::to_string(held) + " frames, not the " +
                           std::to_string(*frame_count) + " of the header");
    }
    const std::uint64_t frames = frame_count.has_value() ? static_cast<std::uint64_t>(*frame_count) : held;
    // A header count of 0 ends here too, whatever the file holds.
    if (frames == 0) {
        throw Import_error(signal.path + ": holds no samples");
    }
    return frames;
}
