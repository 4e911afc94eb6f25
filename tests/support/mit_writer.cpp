/*
 * Builds the bytes of MIT signal and annotation files in memory and returns them as strings.
 * Signals are first interleaved into one sequence, frame by frame, which is then either bit-packed
 * in groups of two or three samples or written value by value. Annotations become 16-bit words,
 * with the last position, channel and number carried along to decide which extra entries are
 * needed. Bytes are extracted by shifts, so the output doesn't depend on the host's byte order.
 */
#include "mit_writer.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace {

void put_byte(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xffU);
}

void put_little_endian(std::string& out, unsigned value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        put_byte(out, value >> (8U * static_cast<unsigned>(i)));
    }
}

// The low `bits` bits of the two's complement value: -1 in 12 bits gives 0xfff. A value out of
// range is cut without an error, and `bits` must stay below 32.
unsigned bits_of(int value, unsigned bits)
{
    return static_cast<unsigned>(value) & ((1U << bits) - 1U);
}

// Two samples in three bytes, the middle one holding the high four bits of both, the first's in
// its low half: 1 and -1 give 01 f0 ff. An odd last sample takes two bytes.
std::string packed_212(const std::vector<int>& samples)
{
    std::string out;
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        const unsigned first = bits_of(samples[i], 12);
        const unsigned second = i + 1 < samples.size() ? bits_of(samples[i + 1], 12) : 0;
        put_byte(out, first);
        put_byte(out, (first >> 8U) | (second >> 8U) << 4U);
        if (i + 1 < samples.size()) {
            put_byte(out, second);
        }
    }
    return out;
}

// Three samples in two 16-bit words: the first two in bits 1-10 of each word,
// the third's low five bits in the top of the first word, its high five bits
// in the top of the second. A cut group keeps the words it needs.
std::string packed_310(const std::vector<int>& samples)
{
    std::string out;
    for (std::size_t i = 0; i < samples.size(); i += 3) {
        const std::size_t left = samples.size() - i;
        const unsigned third = left > 2 ? bits_of(samples[i + 2], 10) : 0;
        put_little_endian(out, bits_of(samples[i], 10) << 1U | (third & 0x1fU) << 11U, 2);
        if (left > 1) {
            put_little_endian(out, bits_of(samples[i + 1], 10) << 1U | (third >> 5U) << 11U, 2);
        }
    }
    return out;
}

// Three samples in bits 0-9, 10-19 and 20-29 of a 32-bit word; a cut group
// keeps the bytes it needs.
std::string packed_311(const std::vector<int>& samples)
{
    std::string out;
    for (std::size_t i = 0; i < samples.size(); i += 3) {
        const std::size_t left = samples.size() - i;
        unsigned word = bits_of(samples[i], 10);
        if (left > 1) {
            word |= bits_of(samples[i + 1], 10) << 10U;
        }
        if (left > 2) {
            word |= bits_of(samples[i + 2], 10) << 20U;
        }
        // One sample needs 10 bits, two need 20 and three need 30, hence 2, 3 or 4 bytes.
        put_little_endian(out, word, left == 1 ? 2 : left == 2 ? 3 : 4);
    }
    return out;
}

} // namespace

// The first signal sets the number of frames, so there must be one, its samples per frame must not
// be 0, and the others must hold at least as many frames. Samples after its last whole frame are
// dropped.
std::string mit_signal_bytes(int format, const std::vector<std::vector<int>>& signals,
                             const std::vector<int>& initial_values,
                             const std::vector<int>& samples_per_frame)
{
    std::vector<int> samples;
    std::vector<int> previous(signals.size());
    std::vector<std::size_t> per_frame(signals.size(), 1);
    for (std::size_t s = 0; s < signals.size(); ++s) {
        if (s < initial_values.size()) {
            previous[s] = initial_values[s];
        }
        if (s < samples_per_frame.size()) {
            per_frame[s] = static_cast<std::size_t>(samples_per_frame[s]);
        }
    }
    for (std::size_t frame = 0; frame < signals.front().size() / per_frame.front(); ++frame) {
        for (std::size_t s = 0; s < signals.size(); ++s) {
            for (std::size_t k = 0; k < per_frame[s]; ++k) {
                const int sample = signals[s][frame * per_frame[s] + k];
                // The previous sample is kept per signal, since interleaving puts other signals'
                // samples between: from an initial value of 10, samples 12 and 9 are stored as 2
                // and -3.
                samples.push_back(format == 8 ? sample - previous[s] : sample);
                previous[s] = sample;
            }
        }
    }
    // Packing runs over the interleaved sequence, so one group may hold samples of different
    // signals.
    if (format == 212) {
        return packed_212(samples);
    }
    if (format == 310) {
        return packed_310(samples);
    }
    if (format == 311) {
        return packed_311(samples);
    }
    std::string out;
    for (const int sample : samples) {
        const auto value = static_cast<unsigned>(sample);
        switch (format) {
        case 8:
            // Cutting a difference to a byte would shift every later sample of its signal, so it
            // is refused.
            if (sample < -128 || sample > 127) {
                throw std::invalid_argument("a step too large for format 8");
            }
            put_byte(out, value);
            break;
        case 16:
            put_little_endian(out, value, 2);
            break;
        case 24:
            put_little_endian(out, value, 3);
            break;
        case 32:
            put_little_endian(out, value, 4);
            break;
        case 61:
            // The high byte goes first here, unlike in format 16.
            put_byte(out, value >> 8U);
            put_byte(out, value);
            break;
        case 80:
            // Offset binary: -128 is stored as 0 and 0 as 128.
            put_byte(out, value + 128U);
            break;
        case 160:
            put_little_endian(out, value + 32768U, 2);
            break;
        default:
            throw std::invalid_argument("no such format");
        }
    }
    return out;
}

int mit_checksum(const std::vector<int>& samples)
{
    // Unsigned, so that a long sum wraps modulo 2^32, which leaves its low 16 bits right.
    unsigned sum = 0;
    for (const int sample : samples) {
        sum += static_cast<unsigned>(sample);
    }
    return mit_checksum_of_sum(sum);
}

int mit_checksum_of_sum(unsigned sum)
{
    sum &= 0xffffU;
    // The upper half of the range stands for negatives: 0xffff gives -1, 0x8000 gives -32768.
    return sum >= 0x8000U ? static_cast<int>(sum) - 0x10000 : static_cast<int>(sum);
}

std::string word_bytes(std::initializer_list<unsigned> words)
{
    std::string bytes;
    for (const unsigned word : words) {
        bytes += static_cast<char>(word & 0xffU);
        bytes += static_cast<char>(word >> 8U);
    }
    return bytes;
}

std::string mit_annotation_bytes(const std::vector<Mit_annotation>& annotations,
                                 const std::vector<std::string>& notes)
{
    std::string out;
    // The code takes the top six bits and the field the low ten: code 1 with field 18 is 0x0412. A
    // field above 1023 would spill into the code.
    const auto word = [&out](unsigned code, unsigned field) {
        put_little_endian(out, code << 10U | field, 2);
    };
    const auto aux = [&out, &word](const std::string& text) {
        // The length leaves out the padding byte, which keeps the next word at an even offset.
        word(63, static_cast<unsigned>(text.size()));
        out += text;
        if (text.size() % 2 != 0) {
            out += '\0';
        }
    };
    for (const std::string& note : notes) {
        word(22, 0);
        aux(note);
    }
    if (!notes.empty()) {
        word(59, 0);
        put_little_endian(out, 0xffffU, 2);
        put_little_endian(out, 0xffffU, 2);
    }
    // Matches the SKIP of -1 above: an annotation at sample 0 then gets a step of 1.
    long long last = notes.empty() ? 0 : -1;
    int chan = 0;
    int num = 0;
    for (const Mit_annotation& annotation : annotations) {
        // Steps beyond 32 bits take several SKIP entries.
        for (long long step = annotation.sample - last; step > 1023 || step < 0;) {
            // A SKIP takes as much of the step as 32 bits hold: 1300 goes in one entry, 5000000000
            // in three. Nothing is then left for the annotation's own word.
            const long long part = std::clamp<long long>(step, INT32_MIN, INT32_MAX);
            const auto wide = static_cast<std::uint32_t>(part);
            word(59, 0);
            put_little_endian(out, wide >> 16U, 2); // the high half first
            put_little_endian(out, wide & 0xffffU, 2);
            step -= part;
            last += part;
        }
        // Taken anew because the SKIPs moved `last`; now within 0 to 1023, as the field requires.
        const long long step = annotation.sample - last;
        word(static_cast<unsigned>(annotation.code), static_cast<unsigned>(step));
        if (annotation.subtype != 0) {
            word(61, bits_of(annotation.subtype, 10));
        }
        // Channel and number hold until changed, so going back to 0 needs an entry too, while a
        // subtype is written for each annotation that has one.
        if (annotation.chan != chan) {
            word(62, bits_of(annotation.chan, 10));
            chan = annotation.chan;
        }
        if (annotation.num != num) {
            word(60, bits_of(annotation.num, 10));
            num = annotation.num;
        }
        if (!annotation.aux.empty()) {
            aux(annotation.aux);
        }
        last = annotation.sample;
    }
    word(0, 0);
    return out;
}
