#include "mit_signal.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

#include <unistd.h>

#include "input_file.h"
#include "messages.h"
#include "mit_flac.h"
#include "parse_number.h"
#include "record.h"
#include "sign_extend.h"

namespace {

std::uint32_t little_endian(const std::uint8_t* b, int count)
{
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8U | b[i];
    }
    return value;
}

// The decoders of one whole group of each format.
void decode_8(const std::uint8_t* b, std::int32_t* out) // a difference from the previous sample
{
    out[0] = sign_extend(b[0], 8);
}

void decode_16(const std::uint8_t* b, std::int32_t* out)
{
    out[0] = sign_extend(little_endian(b, 2), 16);
}

void decode_24(const std::uint8_t* b, std::int32_t* out)
{
    out[0] = sign_extend(little_endian(b, 3), 24);
}

void decode_32(const std::uint8_t* b, std::int32_t* out)
{
    out[0] = sign_extend(little_endian(b, 4), 32);
}

void decode_61(const std::uint8_t* b, std::int32_t* out) // big-endian
{
    out[0] = sign_extend(static_cast<std::uint32_t>(b[0] << 8U | b[1]), 16);
}

void decode_80(const std::uint8_t* b, std::int32_t* out) // offset binary
{
    out[0] = b[0] - 128;
}

void decode_160(const std::uint8_t* b, std::int32_t* out) // offset binary
{
    out[0] = static_cast<std::int32_t>(little_endian(b, 2)) - 32768;
}

void decode_212(const std::uint8_t* b, std::int32_t* out) // the middle byte holds the high nibbles
{
    out[0] = sign_extend(static_cast<std::uint32_t>(b[0] | (b[1] & 0x0fU) << 8U), 12);
    out[1] = sign_extend(static_cast<std::uint32_t>(b[2] | (b[1] & 0xf0U) << 4U), 12);
}

// Bits 1-10 of two 16-bit words, and the third sample in their top 5 bits.
void decode_310(const std::uint8_t* b, std::int32_t* out)
{
    const std::uint32_t first = little_endian(b, 2);
    const std::uint32_t second = little_endian(b + 2, 2);
    out[0] = sign_extend(first >> 1U, 10);
    out[1] = sign_extend(second >> 1U, 10);
    out[2] = sign_extend((first >> 11U) | (second >> 11U) << 5U, 10);
}

// Bits 0-9, 10-19 and 20-29 of a 32-bit word.
void decode_311(const std::uint8_t* b, std::int32_t* out)
{
    const std::uint32_t word = little_endian(b, 4);
    out[0] = sign_extend(word, 10);
    out[1] = sign_extend(word >> 10U, 10);
    out[2] = sign_extend(word >> 20U, 10);
}

// A format stores its samples in groups of bytes; at the end of a file a
// group may be cut short, holding fewer samples.
struct Format_layout {
    int format;
    int group_bytes;
    int group_samples;
    int partial_bytes[3]; // the bytes of a cut group holding 0, 1, 2 samples
    bool has_invalid;     // whether the lowest value marks an invalid sample
    int bits;             // of a sample
    void (*decode_group)(const std::uint8_t* bytes, std::int32_t* samples);
    // decode_group over `groups` whole groups, in one loop that the
    // compiler sees through: no call per group.
    void (*decode_groups)(const std::uint8_t* bytes, std::size_t groups, std::int32_t* samples);
    // For a format whose values are made once for each code (of at most 12
    // bits, but format 8, whose samples are a running sum): the codes, each
    // sample less the format's lowest value, of sample `position` of the
    // group at `bytes` and of the one every `stride` bytes after it, `count`
    // of them: one signal of frames of whole groups, decoded without the
    // others. Null for the other formats.
    void (*code_column)(const std::uint8_t* bytes, std::size_t count, std::size_t stride,
                        std::size_t position, std::uint16_t* codes);
};

template <void (*decode_group)(const std::uint8_t*, std::int32_t*), int group_bytes, int group_samples>
void decode_groups(const std::uint8_t* bytes, std::size_t groups, std::int32_t* samples)
{
    for (std::size_t g = 0; g < groups; ++g) {
        decode_group(bytes + g * group_bytes, samples + g * group_samples);
    }
}

// `column` called with the place in the group as a constant, so that the
// compiler decodes no other sample of the group.
template <std::size_t group_samples, typename Column>
auto at_place(std::size_t position, const Column& column)
{
    static_assert(group_samples <= 3);
    if constexpr (group_samples > 2) {
        if (position == 2) {
            return column(std::integral_constant<std::size_t, 2>{});
        }
    }
    if constexpr (group_samples > 1) {
        if (position == 1) {
            return column(std::integral_constant<std::size_t, 1>{});
        }
    }
    return column(std::integral_constant<std::size_t, 0>{});
}

template <void (*decode_group)(const std::uint8_t*, std::int32_t*), std::size_t group_bytes,
          std::size_t group_samples, int bits>
void codes_of(const std::uint8_t* bytes, std::size_t count, std::size_t stride, std::size_t position,
              std::uint16_t* codes)
{
    // Four samples a turn: a sample's decoding is so few instructions that
    // the loop's own instructions count for as much.
    const auto column = [&](auto place, auto frame_bytes) {
#pragma GCC unroll 4
        for (std::size_t i = 0; i < count; ++i) {
            std::int32_t group[group_samples];
            decode_group(bytes + i * frame_bytes, group);
            codes[i] = static_cast<std::uint16_t>(group[place] + (1 << (bits - 1)));
        }
    };
    at_place<group_samples>(position, [&](auto place) {
        // A frame of one group (two signals of format 212, the commonest
        // Holter layout) has a stride the compiler knows, and vectorizes.
        if (stride == group_bytes) {
            column(place, std::integral_constant<std::size_t, group_bytes>{});
        } else {
            column(place, stride);
        }
    });
}

constexpr Format_layout layouts[] = {
    {8, 1, 1, {0}, false, 8, decode_8, decode_groups<decode_8, 1, 1>, nullptr},
    {16, 2, 1, {0}, true, 16, decode_16, decode_groups<decode_16, 2, 1>, nullptr},
    {24, 3, 1, {0}, true, 24, decode_24, decode_groups<decode_24, 3, 1>, nullptr},
    {32, 4, 1, {0}, true, 32, decode_32, decode_groups<decode_32, 4, 1>, nullptr},
    {61, 2, 1, {0}, true, 16, decode_61, decode_groups<decode_61, 2, 1>, nullptr},
    {80, 1, 1, {0}, true, 8, decode_80, decode_groups<decode_80, 1, 1>, codes_of<decode_80, 1, 1, 8>},
    {160, 2, 1, {0}, true, 16, decode_160, decode_groups<decode_160, 2, 1>, nullptr},
    {212,
     3,
     2,
     {0, 2},
     true,
     12,
     decode_212,
     decode_groups<decode_212, 3, 2>,
     codes_of<decode_212, 3, 2, 12>},
    {310,
     4,
     3,
     {0, 2, 4},
     true,
     10,
     decode_310,
     decode_groups<decode_310, 4, 3>,
     codes_of<decode_310, 4, 3, 10>},
    {311,
     4,
     3,
     {0, 2, 3},
     true,
     10,
     decode_311,
     decode_groups<decode_311, 4, 3>,
     codes_of<decode_311, 4, 3, 10>},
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

// Decodes the groups in `bytes`, and a cut group at their end; returns the
// number of samples.
std::size_t decode(const Format_layout& layout, const std::uint8_t* bytes, std::size_t size,
                   std::int32_t* out)
{
    const auto group_bytes = static_cast<std::size_t>(layout.group_bytes);
    const auto group_samples = static_cast<std::size_t>(layout.group_samples);
    const std::size_t groups = size / group_bytes;
    layout.decode_groups(bytes, groups, out);
    std::size_t count = groups * group_samples;
    const std::size_t at = groups * group_bytes;
    const std::uint64_t cut = samples_in_bytes(layout, size - at);
    if (cut > 0) {
        std::uint8_t group[4] = {};
        std::memcpy(group, bytes + at, size - at);
        std::int32_t samples[3];
        layout.decode_group(group, samples);
        std::copy_n(samples, cut, out + count);
        count += cut;
    }
    return count;
}

} // namespace

std::uint64_t frames_of(const Mit_signal& signal, std::optional<long long> frame_count, std::uint64_t held)
{
    if (frame_count.has_value() && static_cast<std::uint64_t>(*frame_count) > held) {
        throw Import_error(signal.path + ": holds " + std::to_string(held) + " frames, not the " +
                           std::to_string(*frame_count) + " of the header");
    }
    const std::uint64_t frames = frame_count.has_value() ? static_cast<std::uint64_t>(*frame_count) : held;
    if (frames == 0) {
        throw Import_error(signal.path + ": holds no samples");
    }
    return frames;
}

bool is_supported_format(int format)
{
    return layout_of(format) != nullptr || (flac_format_bits(format) != 0 && flac_formats_decoded());
}

namespace {

// The frames of a signal in a format of the table, in the file opened.
std::uint64_t frames_in_file(const Mit_signal& signal, const Format_layout& layout, const Input_file& file,
                             std::optional<long long> frame_count, std::uint64_t& held)
{
    const auto offset = static_cast<std::uint64_t>(signal.byte_offset);
    held = file.size > offset
               ? samples_in_bytes(layout, file.size - offset) / static_cast<std::uint64_t>(signal.frame_size)
               : 0;
    return frames_of(signal, frame_count, held);
}

} // namespace

std::uint64_t mit_signal_frames(const Mit_signal& signal, std::optional<long long> frame_count)
{
    std::uint64_t held = 0;
    return frames_in_file(signal, *layout_of(signal.format), open_record_file(signal.folder, signal.path),
                          frame_count, held);
}

unsigned stream_mit_signal(const Mit_signal& signal, std::optional<long long> frame_count,
                           const Sample_blocks& take)
{
    const Input_file file = open_record_file(signal.folder, signal.path);
    const Format_layout& layout = *layout_of(signal.format);
    const auto frame_size = static_cast<std::uint64_t>(signal.frame_size);
    const auto offset = static_cast<std::uint64_t>(signal.byte_offset);
    std::uint64_t held = 0;
    const std::uint64_t frames = frames_in_file(signal, layout, file, frame_count, held);
    const auto per_frame = static_cast<std::uint64_t>(signal.samples_per_frame);
    const auto skew = static_cast<std::uint64_t>(signal.skew);
    // The skew's frames come from past the record's frames where the file
    // holds them.
    const std::uint64_t frames_read = std::min(held, frames + skew);

    // Blocks of whole groups, so that only the last can end in a cut one;
    // small enough that a block's bytes, codes and values stay in the
    // processor's cache between the steps over them.
    constexpr std::size_t block_groups = 1U << 15U;
    const auto group_samples = static_cast<std::uint64_t>(layout.group_samples);
    const std::size_t block_samples = block_groups * group_samples;
    std::vector<std::uint8_t> block(block_groups * static_cast<std::size_t>(layout.group_bytes));
    // The signal's values or codes of a block, passed on before the next is
    // read.
    std::vector<float> values(block_samples);
    std::vector<std::uint16_t> codes;
    const std::uint64_t end = offset + bytes_for_samples(layout, frames_read * frame_size);
    const auto first = static_cast<std::uint64_t>(signal.first_in_frame);
    std::int64_t level = signal.initial_value; // format 8's running sum
    std::uint32_t sum = 0;
    const std::int64_t invalid = -(std::int64_t{1} << (layout.bits - 1));
    const auto physical = [&](std::int64_t value) {
        return layout.has_invalid && value == invalid
                   ? std::numeric_limits<float>::quiet_NaN()
                   : nearest_float((static_cast<double>(value) - signal.baseline) / signal.gain);
    };
    // The physical value of each code of a narrow format, made once: a
    // division and a rounding per sample cost more than the rest of the
    // reading. The samples are then passed on as their codes.
    std::vector<float> of_code;
    if (layout.code_column != nullptr) {
        of_code.resize(std::size_t{1} << static_cast<unsigned>(layout.bits));
        for (std::size_t code = 0; code < of_code.size(); ++code) {
            of_code[code] = physical(static_cast<std::int64_t>(code) + invalid);
        }
        codes.resize(block_samples);
    }
    std::uint64_t taken = 0; // the signal's samples of the blocks before
    const std::uint64_t summed = frames * per_frame;
    const std::uint64_t skipped = skew * per_frame;
    const auto in_block = [&](std::uint64_t sample, std::size_t got) {
        return static_cast<std::size_t>(std::min<std::uint64_t>(got, sample > taken ? sample - taken : 0));
    };
    std::uint64_t passed = 0; // samples
    // Where a frame is whole groups and holds one sample of the signal, of a
    // narrow format, the sample lies at the same place in every frame: it
    // alone is decoded, straight to its code, a block of whole frames at a
    // time.
    const bool by_column = layout.code_column != nullptr && per_frame == 1 &&
                           frame_size % group_samples == 0 && frame_size <= block_samples;
    if (by_column) {
        const std::size_t frame_bytes = bytes_for_samples(layout, frame_size);
        const std::size_t column_block = block.size() / frame_bytes * frame_bytes;
        // The signal's group in a block's first frame, and its place there.
        const std::uint8_t* const column =
            block.data() + bytes_for_samples(layout, first - first % group_samples);
        const std::size_t position = first % group_samples;
        for (std::uint64_t at = offset; at < end;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(column_block, end - at));
            read_at(file, block.data(), want, at, signal.path);
            const std::size_t got = want / frame_bytes;
            layout.code_column(column, got, frame_bytes, position, codes.data());
            // The sum of the samples: of their codes, and the lowest value
            // for each.
            const std::size_t sum_end = in_block(summed, got);
            for (std::size_t i = 0; i < sum_end; ++i) {
                sum += codes[i];
            }
            sum += static_cast<std::uint32_t>(invalid * static_cast<std::int64_t>(sum_end));
            const std::size_t from = in_block(skipped, got);
            take({got - from, nullptr, codes.data() + from, &of_code});
            passed += got - from;
            taken += got;
            at += want;
        }
    } else {
        std::vector<std::int32_t> decoded(block_samples);
        std::vector<std::int64_t> own(block_samples); // the signal's samples of a block
        std::uint64_t decoded_before = 0;             // the samples of the blocks before
        for (std::uint64_t at = offset; at < end;) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), end - at));
            read_at(file, block.data(), want, at, signal.path);
            const std::size_t n = decode(layout, block.data(), want, decoded.data());
            // Frame by frame, the signal's own samples; a frame cut by the
            // block's end goes on in the next block, which starts over at
            // that frame and passes the samples taken. Then each step in a
            // loop of its own over them, with no test per sample of what the
            // frame is.
            const std::uint64_t block_end = decoded_before + n;
            std::size_t got = 0;
            for (std::uint64_t frame = decoded_before / frame_size; frame < frames_read; ++frame) {
                // The signal's first sample in the frame.
                const std::uint64_t start = frame * frame_size + first;
                if (start >= block_end) {
                    break;
                }
                const std::uint64_t to = std::min(start + per_frame, block_end);
                for (std::uint64_t k = std::max(start, decoded_before); k < to; ++k) {
                    own[got++] = decoded[k - decoded_before];
                }
            }
            if (layout.format == 8) {
                for (std::size_t i = 0; i < got; ++i) {
                    own[i] = level += own[i];
                }
            }
            for (std::size_t i = 0, to = in_block(summed, got); i < to; ++i) {
                sum += static_cast<std::uint32_t>(own[i]);
            }
            std::size_t kept = 0;
            if (of_code.empty()) {
                for (std::size_t i = in_block(skipped, got); i < got; ++i) {
                    values[kept++] = physical(own[i]);
                }
                take({kept, values.data()});
            } else {
                for (std::size_t i = in_block(skipped, got); i < got; ++i) {
                    codes[kept++] = static_cast<std::uint16_t>(own[i] - invalid);
                }
                take({kept, nullptr, codes.data(), &of_code});
            }
            passed += kept;
            taken += got;
            decoded_before = block_end;
            at += want;
        }
    }
    // NaN where the file holds no sample: the last frames of a skewed signal.
    std::fill(values.begin(), values.end(), std::numeric_limits<float>::quiet_NaN());
    for (std::uint64_t left = frames * per_frame - passed; left > 0;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, values.size()));
        take({count, values.data()});
        left -= count;
    }
    return sum & 0xffffU;
}

Mit_samples read_mit_signal(const Mit_signal& signal, std::optional<long long> frame_count)
{
    if (flac_format_bits(signal.format) != 0) {
        const Input_file file = open_record_file(signal.folder, signal.path);
        return read_flac_signal(signal, file.fd, frame_count);
    }
    Mit_samples samples;
    // Room for the whole signal at once, so that it is not moved as it grows.
    samples.values.reserve(mit_signal_frames(signal, frame_count) *
                           static_cast<std::size_t>(signal.samples_per_frame));
    samples.checksum = stream_mit_signal(signal, frame_count, [&](const Sample_block& block) {
        if (block.values != nullptr) {
            samples.values.insert(samples.values.end(), block.values, block.values + block.count);
        } else {
            for (std::size_t i = 0; i < block.count; ++i) {
                samples.values.push_back((*block.code_values)[block.codes[i]]);
            }
        }
    });
    return samples;
}
