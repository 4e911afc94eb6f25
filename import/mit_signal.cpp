#include "mit_signal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "input_file.h"
#include "messages.h"
#include "parse_number.h"
#include "record.h"
#include "sign_extend.h"

namespace {

// A format stores its samples in groups of bytes; at the end of a file a
// group may be cut short, holding fewer samples.
struct Format_layout {
    int format;
    int group_bytes;
    int group_samples;
    int partial_bytes[3]; // the bytes of a cut group holding 0, 1, 2 samples
    bool has_invalid;     // whether the lowest value marks an invalid sample
    int bits;             // of a sample
};

constexpr Format_layout layouts[] = {
    {8, 1, 1, {0}, false, 8},         {16, 2, 1, {0}, true, 16},     {24, 3, 1, {0}, true, 24},
    {32, 4, 1, {0}, true, 32},        {61, 2, 1, {0}, true, 16},     {80, 1, 1, {0}, true, 8},
    {160, 2, 1, {0}, true, 16},       {212, 3, 2, {0, 2}, true, 12}, {310, 4, 3, {0, 2, 4}, true, 10},
    {311, 4, 3, {0, 2, 3}, true, 10},
};

const Format_layout* layout_of(int format)
{
    for (const Format_layout& layout : layouts) {
        if (layout.format == format) {
            return &layout;
        }
    }
    return nullptr;
}

std::uint64_t bytes_for_samples(const Format_layout& layout, std::uint64_t samples)
{
    const auto group_samples = static_cast<std::uint64_t>(layout.group_samples);
    return samples / group_samples * static_cast<std::uint64_t>(layout.group_bytes) +
           static_cast<std::uint64_t>(layout.partial_bytes[samples % group_samples]);
}

std::uint64_t samples_in_bytes(const Format_layout& layout, std::uint64_t bytes)
{
    const auto group_bytes = static_cast<std::uint64_t>(layout.group_bytes);
    std::uint64_t samples = bytes / group_bytes * static_cast<std::uint64_t>(layout.group_samples);
    const std::uint64_t rest = bytes % group_bytes;
    for (int k = layout.group_samples - 1; k > 0; --k) {
        if (static_cast<std::uint64_t>(layout.partial_bytes[k]) <= rest) {
            return samples + static_cast<std::uint64_t>(k);
        }
    }
    return samples;
}

std::uint32_t little_endian(const std::uint8_t* b, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8U | b[i];
    }
    return value;
}

// Decodes the samples of one whole group.
void decode_group(int format, const std::uint8_t* b, std::int32_t* out)
{
    switch (format) {
    case 8: // a difference from the previous sample
        out[0] = sign_extend(b[0], 8);
        break;
    case 80: // offset binary
        out[0] = b[0] - 128;
        break;
    case 16:
        out[0] = sign_extend(little_endian(b, 2), 16);
        break;
    case 24:
        out[0] = sign_extend(little_endian(b, 3), 24);
        break;
    case 32:
        out[0] = sign_extend(little_endian(b, 4), 32);
        break;
    case 61: // big-endian
        out[0] = sign_extend(static_cast<std::uint32_t>(b[0] << 8U | b[1]), 16);
        break;
    case 160: // offset binary
        out[0] = static_cast<std::int32_t>(little_endian(b, 2)) - 32768;
        break;
    case 212: // two 12-bit samples; the middle byte holds their high nibbles
        out[0] = sign_extend(static_cast<std::uint32_t>(b[0] | (b[1] & 0x0fU) << 8U), 12);
        out[1] = sign_extend(static_cast<std::uint32_t>(b[2] | (b[1] & 0xf0U) << 4U), 12);
        break;
    case 310: { // bits 1-10 of two 16-bit words, and the third in their top 5 bits
        const std::uint32_t first = little_endian(b, 2);
        const std::uint32_t second = little_endian(b + 2, 2);
        out[0] = sign_extend(first >> 1U, 10);
        out[1] = sign_extend(second >> 1U, 10);
        out[2] = sign_extend((first >> 11U) | (second >> 11U) << 5U, 10);
        break;
    }
    case 311: { // bits 0-9, 10-19 and 20-29 of a 32-bit word
        const std::uint32_t word = little_endian(b, 4);
        out[0] = sign_extend(word, 10);
        out[1] = sign_extend(word >> 10U, 10);
        out[2] = sign_extend(word >> 20U, 10);
        break;
    }
    default:
        break;
    }
}

// Decodes the groups in `bytes`, and a cut group at their end; returns the
// number of samples.
std::size_t decode(const Format_layout& layout, const std::uint8_t* bytes, std::size_t size,
                   std::int32_t* out)
{
    const auto group_bytes = static_cast<std::size_t>(layout.group_bytes);
    const auto group_samples = static_cast<std::size_t>(layout.group_samples);
    std::size_t count = 0;
    std::size_t at = 0;
    for (; at + group_bytes <= size; at += group_bytes, count += group_samples) {
        decode_group(layout.format, bytes + at, out + count);
    }
    const std::uint64_t cut = samples_in_bytes(layout, size - at);
    if (cut > 0) {
        std::uint8_t group[4] = {};
        std::memcpy(group, bytes + at, size - at);
        std::int32_t samples[3];
        decode_group(layout.format, group, samples);
        std::copy_n(samples, cut, out + count);
        count += cut;
    }
    return count;
}

} // namespace

bool is_supported_format(int format)
{
    return layout_of(format) != nullptr;
}

Mit_samples read_mit_channel(const Mit_channel& channel, std::optional<long long> frames)
{
    const Format_layout& layout = *layout_of(channel.format);
    const Input_file file = open_input_file(channel.path);
    const auto signals = static_cast<std::uint64_t>(channel.signals_in_file);
    const auto offset = static_cast<std::uint64_t>(channel.byte_offset);
    const std::uint64_t size = file.size;
    const std::uint64_t held = size > offset ? samples_in_bytes(layout, size - offset) / signals : 0;
    if (frames.has_value() && static_cast<std::uint64_t>(*frames) > held) {
        throw Import_error(channel.path + ": holds " + std::to_string(held) +
                           " samples of each signal, not the " + std::to_string(*frames) + " of the header");
    }
    const std::uint64_t count = frames.has_value() ? static_cast<std::uint64_t>(*frames) : held;
    if (count == 0) {
        throw Import_error(channel.path + ": holds no samples");
    }

    Mit_samples samples;
    samples.values.reserve(count);
    // Blocks of whole groups, so that only the last can end in a cut one.
    constexpr std::size_t block_groups = 1U << 18U;
    std::vector<std::uint8_t> block(block_groups * static_cast<std::size_t>(layout.group_bytes));
    std::vector<std::int32_t> decoded(block_groups * static_cast<std::size_t>(layout.group_samples));
    const std::uint64_t end = offset + bytes_for_samples(layout, count * signals);
    const auto position = static_cast<std::uint64_t>(channel.position);
    std::uint64_t stream_index = 0;             // of the block's first sample among all the file's samples
    std::int64_t level = channel.initial_value; // format 8's running sum
    std::uint32_t sum = 0;
    const std::int64_t invalid = -(std::int64_t{1} << (layout.bits - 1));
    for (std::uint64_t at = offset; at < end;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at));
        const ssize_t got =
            retry_interrupted([&] { return ::pread(file.fd, block.data(), want, static_cast<off_t>(at)); });
        if (got <= 0) {
            if (got == 0) {
                errno = EIO; // the file shrank while it was read
            }
            throw Import_error(errno_message(channel.path));
        }
        // A short read of a block ends at a whole group, so that no group is cut
        // but the file's last.
        const auto read = static_cast<std::size_t>(got);
        const std::size_t whole =
            read == want ? want : read - read % static_cast<std::size_t>(layout.group_bytes);
        const std::size_t n = decode(layout, block.data(), whole, decoded.data());
        const std::uint64_t first = (position + signals - stream_index % signals) % signals;
        for (std::uint64_t i = first; i < n && samples.values.size() < count; i += signals) {
            std::int64_t value = decoded[i];
            if (layout.format == 8) {
                value = level += value;
            }
            sum += static_cast<std::uint32_t>(value);
            samples.values.push_back(
                layout.has_invalid && value == invalid
                    ? std::numeric_limits<float>::quiet_NaN()
                    : nearest_float((static_cast<double>(value) - channel.baseline) / channel.gain));
        }
        stream_index += n;
        at += whole;
    }
    samples.checksum = sum & 0xffffU;
    return samples;
}
