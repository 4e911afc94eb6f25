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

// A row of the formats' table: what the reader knows of a signal format,
// and how it reads one.
struct Signal_format {
    int number = 0;          // the header's
    int bits = 0;            // of a sample
    bool has_invalid = true; // whether the lowest value marks an invalid sample
    // The formats that store their samples in groups of bytes, decoded here
    // a block at a time. At the end of a file a group may be cut short,
    // holding fewer samples.
    int group_bytes = 0;
    int group_samples = 0;
    int partial_bytes[3] = {}; // the bytes of a cut group holding 0, 1, 2 samples
    void (*decode_group)(const std::uint8_t* bytes, std::int32_t* samples) = nullptr;
    // decode_group over `groups` whole groups, in one loop that the
    // compiler sees through: no call per group.
    void (*decode_groups)(const std::uint8_t* bytes, std::size_t groups, std::int32_t* samples) = nullptr;
    // For a format whose values are made once for each code (of at most 12
    // bits, but format 8, whose samples are a running sum): the codes, each
    // sample less the format's lowest value, of sample `position` of the
    // group at `bytes` and of the one every `stride` bytes after it, `count`
    // of them: one signal of frames of whole groups, decoded without the
    // others. Null for the other formats.
    void (*code_column)(const std::uint8_t* bytes, std::size_t count, std::size_t stride,
                        std::size_t position, std::uint16_t* codes) = nullptr;
    // The FLAC formats, whose streams libFLAC decodes whole; null for the
    // others.
    Mit_samples (*read_flac)(const Mit_signal& signal, int fd, int bits,
                             std::optional<long long> frame_count) = nullptr;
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

// The formats' rows, each field set by name; those not set keep the
// defaults above.
constexpr Signal_format format_8 = [] {
    Signal_format f;
    f.number = 8;
    f.bits = 8;
    f.has_invalid = false;
    f.group_bytes = 1;
    f.group_samples = 1;
    f.decode_group = decode_8;
    f.decode_groups = decode_groups<decode_8, 1, 1>;
    return f;
}();

constexpr Signal_format format_16 = [] {
    Signal_format f;
    f.number = 16;
    f.bits = 16;
    f.group_bytes = 2;
    f.group_samples = 1;
    f.decode_group = decode_16;
    f.decode_groups = decode_groups<decode_16, 2, 1>;
    return f;
}();

constexpr Signal_format format_24 = [] {
    Signal_format f;
    f.number = 24;
    f.bits = 24;
    f.group_bytes = 3;
    f.group_samples = 1;
    f.decode_group = decode_24;
    f.decode_groups = decode_groups<decode_24, 3, 1>;
    return f;
}();

constexpr Signal_format format_32 = [] {
    Signal_format f;
    f.number = 32;
    f.bits = 32;
    f.group_bytes = 4;
    f.group_samples = 1;
    f.decode_group = decode_32;
    f.decode_groups = decode_groups<decode_32, 4, 1>;
    return f;
}();

constexpr Signal_format format_61 = [] {
    Signal_format f;
    f.number = 61;
    f.bits = 16;
    f.group_bytes = 2;
    f.group_samples = 1;
    f.decode_group = decode_61;
    f.decode_groups = decode_groups<decode_61, 2, 1>;
    return f;
}();

constexpr Signal_format format_80 = [] {
    Signal_format f;
    f.number = 80;
    f.bits = 8;
    f.group_bytes = 1;
    f.group_samples = 1;
    f.decode_group = decode_80;
    f.decode_groups = decode_groups<decode_80, 1, 1>;
    f.code_column = codes_of<decode_80, 1, 1, 8>;
    return f;
}();

constexpr Signal_format format_160 = [] {
    Signal_format f;
    f.number = 160;
    f.bits = 16;
    f.group_bytes = 2;
    f.group_samples = 1;
    f.decode_group = decode_160;
    f.decode_groups = decode_groups<decode_160, 2, 1>;
    return f;
}();

constexpr Signal_format format_212 = [] {
    Signal_format f;
    f.number = 212;
    f.bits = 12;
    f.group_bytes = 3;
    f.group_samples = 2;
    f.partial_bytes[1] = 2;
    f.decode_group = decode_212;
    f.decode_groups = decode_groups<decode_212, 3, 2>;
    f.code_column = codes_of<decode_212, 3, 2, 12>;
    return f;
}();

constexpr Signal_format format_310 = [] {
    Signal_format f;
    f.number = 310;
    f.bits = 10;
    f.group_bytes = 4;
    f.group_samples = 3;
    f.partial_bytes[1] = 2;
    f.partial_bytes[2] = 4;
    f.decode_group = decode_310;
    f.decode_groups = decode_groups<decode_310, 4, 3>;
    f.code_column = codes_of<decode_310, 4, 3, 10>;
    return f;
}();

constexpr Signal_format format_311 = [] {
    Signal_format f;
    f.number = 311;
    f.bits = 10;
    f.group_bytes = 4;
    f.group_samples = 3;
    f.partial_bytes[1] = 2;
    f.partial_bytes[2] = 3;
    f.decode_group = decode_311;
    f.decode_groups = decode_groups<decode_311, 4, 3>;
    f.code_column = codes_of<decode_311, 4, 3, 10>;
    return f;
}();

constexpr Signal_format format_508 = [] {
    Signal_format f;
    f.number = 508;
    f.bits = 8;
    f.read_flac = read_flac_signal;
    return f;
}();

constexpr Signal_format format_516 = [] {
    Signal_format f;
    f.number = 516;
    f.bits = 16;
    f.read_flac = read_flac_signal;
    return f;
}();

constexpr Signal_format format_524 = [] {
    Signal_format f;
    f.number = 524;
    f.bits = 24;
    f.read_flac = read_flac_signal;
    return f;
}();

constexpr Signal_format formats[] = {
    format_8,   format_16,  format_24,  format_32,  format_61,  format_80,  format_160,
    format_212, format_310, format_311, format_508, format_516, format_524,
};

const Signal_format* signal_format(int number)
{
    for (const Signal_format& format : formats) {
        if (format.number == number) {
            return &format;
        }
    }
    return nullptr;
}

std::uint64_t bytes_for_samples(const Signal_format& layout, std::uint64_t samples)
{
    const auto group_samples = static_cast<std::uint64_t>(layout.group_samples);
    return samples / group_samples * static_cast<std::uint64_t>(layout.group_bytes) +
           static_cast<std::uint64_t>(layout.partial_bytes[samples % group_samples]);
}

std::uint64_t samples_in_bytes(const Signal_format& layout, std::uint64_t bytes)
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
std::size_t decode(const Signal_format& layout, const std::uint8_t* bytes, std::size_t size,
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

const char* format_refusal(int format)
{
    const Signal_format* row = signal_format(format);
    if (row == nullptr) {
        return "is not supported";
    }
    if (row->read_flac != nullptr && !flac_formats_decoded()) {
        return "needs libFLAC, which this build lacks";
    }
    return nullptr;
}

bool is_streamed_format(int format)
{
    const Signal_format* row = signal_format(format);
    return row != nullptr && row->read_flac == nullptr;
}

namespace {

// The frames of a signal in a streamed format, in the file opened.
std::uint64_t frames_in_file(const Mit_signal& signal, const Signal_format& layout, const Input_file& file,
                             std::optional<long long> frame_count, std::uint64_t& held)
{
    const auto offset = static_cast<std::uint64_t>(signal.byte_offset);
    held = file.size > offset
               ? samples_in_bytes(layout, file.size - offset) / static_cast<std::uint64_t>(signal.frame_size)
               : 0;
    return frames_of(signal, frame_count, held);
}

// What the two decoders of a streamed signal share.
struct Signal_stream {
    const Mit_signal& signal;
    const Signal_format& layout;
    const Input_file& file;
    std::uint64_t frames;      // the record's
    std::uint64_t frames_read; // the file's: the record's, and the skew's past them where it holds them
    std::uint64_t end;         // the byte past the last one read
    std::uint64_t summed;      // the signal's samples that the checksum covers
    std::uint64_t skipped;     // the skew's, left off the start
    std::int64_t invalid;      // the format's lowest value
    // Blocks of whole groups, so that only the last can end in a cut one.
    std::vector<std::uint8_t> block;
    // The signal's values or codes of a block, passed on before the next is
    // read.
    std::vector<float> values;
    std::vector<std::uint16_t> codes;
    // The physical value of each code of a narrow format, made once: a
    // division and a rounding per sample cost more than the rest of the
    // reading. The samples are then passed on as their codes. Empty for the
    // other formats.
    std::vector<float> of_code;
};

// What a decoder passed on: the signal's samples, and the sum of those that
// the checksum covers.
struct Streamed {
    std::uint64_t passed = 0;
    std::uint32_t sum = 0;
};

float physical(const Signal_stream& stream, std::int64_t value)
{
    return stream.layout.has_invalid && value == stream.invalid
               ? std::numeric_limits<float>::quiet_NaN()
               : nearest_float((static_cast<double>(value) - stream.signal.baseline) / stream.signal.gain);
}

// Of the `got` samples of the signal in a block, after the `taken` of the
// blocks before, those before its sample `sample`.
std::size_t in_block(std::uint64_t sample, std::uint64_t taken, std::size_t got)
{
    return static_cast<std::size_t>(std::min<std::uint64_t>(got, sample > taken ? sample - taken : 0));
}

// Where a frame is whole groups and holds one sample of the signal, of a
// narrow format, the sample lies at the same place in every frame: it alone
// is decoded, straight to its code, a block of whole frames at a time.
bool is_column(const Signal_stream& stream)
{
    const auto frame_size = static_cast<std::uint64_t>(stream.signal.frame_size);
    return stream.layout.code_column != nullptr && stream.signal.samples_per_frame == 1 &&
           frame_size % static_cast<std::uint64_t>(stream.layout.group_samples) == 0 &&
           frame_size <= stream.values.size();
}

Streamed stream_column(Signal_stream& stream, const Sample_blocks& take)
{
    const Signal_format& layout = stream.layout;
    const auto group_samples = static_cast<std::uint64_t>(layout.group_samples);
    const auto first = static_cast<std::uint64_t>(stream.signal.first_in_frame);
    const std::size_t frame_bytes =
        bytes_for_samples(layout, static_cast<std::uint64_t>(stream.signal.frame_size));
    const std::size_t column_block = stream.block.size() / frame_bytes * frame_bytes;
    // The signal's group in a block's first frame, and its place there.
    const std::uint8_t* const column =
        stream.block.data() + bytes_for_samples(layout, first - first % group_samples);
    const std::size_t position = first % group_samples;
    Streamed streamed;
    std::uint64_t taken = 0; // the signal's samples of the blocks before
    for (auto at = static_cast<std::uint64_t>(stream.signal.byte_offset); at < stream.end;) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(column_block, stream.end - at));
        read_at(stream.file, stream.block.data(), want, at, stream.signal.path);
        const std::size_t got = want / frame_bytes;
        layout.code_column(column, got, frame_bytes, position, stream.codes.data());
        // The sum of the samples: of their codes, and the lowest value for
        // each.
        const std::size_t sum_end = in_block(stream.summed, taken, got);
        for (std::size_t i = 0; i < sum_end; ++i) {
            streamed.sum += stream.codes[i];
        }
        streamed.sum += static_cast<std::uint32_t>(stream.invalid * static_cast<std::int64_t>(sum_end));
        const std::size_t from = in_block(stream.skipped, taken, got);
        take({got - from, nullptr, stream.codes.data() + from, &stream.of_code});
        streamed.passed += got - from;
        taken += got;
        at += want;
    }
    return streamed;
}

// Every sample of every frame decoded, and the signal's taken from them.
Streamed stream_frames(Signal_stream& stream, const Sample_blocks& take)
{
    const Signal_format& layout = stream.layout;
    const auto frame_size = static_cast<std::uint64_t>(stream.signal.frame_size);
    const auto first = static_cast<std::uint64_t>(stream.signal.first_in_frame);
    const auto per_frame = static_cast<std::uint64_t>(stream.signal.samples_per_frame);
    const std::size_t block_samples = stream.values.size();
    std::vector<std::int32_t> decoded(block_samples);
    std::vector<std::int64_t> own(block_samples);     // the signal's samples of a block
    std::uint64_t decoded_before = 0;                 // the samples of the blocks before
    std::int64_t level = stream.signal.initial_value; // format 8's running sum
    Streamed streamed;
    std::uint64_t taken = 0; // the signal's samples of the blocks before
    for (auto at = static_cast<std::uint64_t>(stream.signal.byte_offset); at < stream.end;) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(stream.block.size(), stream.end - at));
        read_at(stream.file, stream.block.data(), want, at, stream.signal.path);
        const std::size_t n = decode(layout, stream.block.data(), want, decoded.data());
        // Frame by frame, the signal's own samples; a frame cut by the
        // block's end goes on in the next block, which starts over at that
        // frame and passes the samples taken. Then each step in a loop of
        // its own over them, with no test per sample of what the frame is.
        const std::uint64_t block_end = decoded_before + n;
        std::size_t got = 0;
        for (std::uint64_t frame = decoded_before / frame_size; frame < stream.frames_read; ++frame) {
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
        if (layout.number == 8) {
            for (std::size_t i = 0; i < got; ++i) {
                own[i] = level += own[i];
            }
        }
        for (std::size_t i = 0, to = in_block(stream.summed, taken, got); i < to; ++i) {
            streamed.sum += static_cast<std::uint32_t>(own[i]);
        }
        std::size_t kept = 0;
        if (stream.of_code.empty()) {
            for (std::size_t i = in_block(stream.skipped, taken, got); i < got; ++i) {
                stream.values[kept++] = physical(stream, own[i]);
            }
            take({kept, stream.values.data()});
        } else {
            for (std::size_t i = in_block(stream.skipped, taken, got); i < got; ++i) {
                stream.codes[kept++] = static_cast<std::uint16_t>(own[i] - stream.invalid);
            }
            take({kept, nullptr, stream.codes.data(), &stream.of_code});
        }
        streamed.passed += kept;
        taken += got;
        decoded_before = block_end;
        at += want;
    }
    return streamed;
}

} // namespace

std::uint64_t mit_signal_frames(const Mit_signal& signal, std::optional<long long> frame_count)
{
    std::uint64_t held = 0;
    return frames_in_file(signal, *signal_format(signal.format), open_record_file(signal.folder, signal.path),
                          frame_count, held);
}

unsigned stream_mit_signal(const Mit_signal& signal, std::optional<long long> frame_count,
                           const Sample_blocks& take)
{
    const Input_file file = open_record_file(signal.folder, signal.path);
    const Signal_format& layout = *signal_format(signal.format);
    const auto frame_size = static_cast<std::uint64_t>(signal.frame_size);
    const auto per_frame = static_cast<std::uint64_t>(signal.samples_per_frame);
    const auto skew = static_cast<std::uint64_t>(signal.skew);
    std::uint64_t held = 0;
    const std::uint64_t frames = frames_in_file(signal, layout, file, frame_count, held);
    // The skew's frames come from past the record's frames where the file
    // holds them.
    const std::uint64_t frames_read = std::min(held, frames + skew);
    // Blocks small enough that a block's bytes, codes and values stay in the
    // processor's cache between the steps over them.
    constexpr std::size_t block_groups = 1U << 15U;
    const std::size_t block_samples = block_groups * static_cast<std::size_t>(layout.group_samples);
    Signal_stream stream{
        signal,
        layout,
        file,
        frames,
        frames_read,
        static_cast<std::uint64_t>(signal.byte_offset) + bytes_for_samples(layout, frames_read * frame_size),
        frames * per_frame,
        skew * per_frame,
        -(std::int64_t{1} << (layout.bits - 1)),
        std::vector<std::uint8_t>(block_groups * static_cast<std::size_t>(layout.group_bytes)),
        std::vector<float>(block_samples),
        {},
        {}};
    if (layout.code_column != nullptr) {
        stream.of_code.resize(std::size_t{1} << static_cast<unsigned>(layout.bits));
        for (std::size_t code = 0; code < stream.of_code.size(); ++code) {
            stream.of_code[code] = physical(stream, static_cast<std::int64_t>(code) + stream.invalid);
        }
        stream.codes.resize(block_samples);
    }
    const Streamed streamed = is_column(stream) ? stream_column(stream, take) : stream_frames(stream, take);
    // NaN where the file holds no sample: the last frames of a skewed signal.
    std::fill(stream.values.begin(), stream.values.end(), std::numeric_limits<float>::quiet_NaN());
    for (std::uint64_t left = frames * per_frame - streamed.passed; left > 0;) {
        const auto count = static_cast<std::size_t>(std::min<std::uint64_t>(left, stream.values.size()));
        take({count, stream.values.data()});
        left -= count;
    }
    return streamed.sum & 0xffffU;
}

Mit_samples read_mit_signal(const Mit_signal& signal, std::optional<long long> frame_count)
{
    const Signal_format& layout = *signal_format(signal.format);
    if (layout.read_flac != nullptr) {
        const Input_file file = open_record_file(signal.folder, signal.path);
        return layout.read_flac(signal, file.fd, layout.bits, frame_count);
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
