// The plan of the vector kernels, written once for every instruction set.
// Included inside the namespace of a set's file (after <cstddef>, <cstdint>,
// <cstring> and <immintrin.h>), which is compiled with that set's flags, so
// that each set has a copy of its own; the set brings its three steps:
//   break_mask(p)                     a bit for each '\n' of the 64 bytes at p;
//   add_breaks(ends, mask, offset)    stores after `ends` the offsets of the
//                                     breaks that `mask` flags among the 64
//                                     bytes at `offset`, and returns the new
//                                     end, writing past it only within
//                                     `breaks_room`;
//   convert_group(piece, ends, out)   converts the `group` lines that end at
//                                     piece + ends[1..group] into out, and
//                                     returns a bit for each line that is not
//                                     of the plain form.
//
// A line of at most `window_size` bytes is read as the 8 bytes that end at
// its break, in one 64-bit lane, several lines at once: the bytes of earlier
// lines are masked off, a '-' is allowed only first, the dot is found and
// taken out, every other byte must be a digit, and the digits are combined by
// multiply-adds into a mantissa. With a dot it has at most 7 digits, below
// 2^24, so that it and the power of ten are exact floats, and one
// single-precision division gives the nearest float of the decimal, which is
// also the nearest float of strtod's double (53 >= 2 x 24 + 2, so rounding
// twice changes nothing). Without one the division is by 1, and the
// conversion of the mantissa to float is the only rounding. Every other line
// (longer, an exponent, CR, leading space or '+', junk) goes to parse_sample,
// whose result is the same for these lines too.
//
// Nothing of the standard library's templates is used here (see
// sample_of_line).
#include "vector_lines.h"

constexpr float powers_of_ten[] = {1e0F, 1e1F, 1e2F, 1e3F, 1e4F, 1e5F, 1e6F, 1e7F, 1e8F};

// For each value of a byte: the positions of its set bits, lowest first, and
// their count. A byte of a break mask so gives its breaks' offsets in one
// load, without a branch or a chain of bit operations.
struct Bit_positions {
    std::uint8_t position[256][8];
    std::uint8_t count[256];
};

constexpr Bit_positions make_bit_positions()
{
    Bit_positions table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        std::uint8_t n = 0;
        for (std::uint8_t bit = 0; bit < 8; ++bit) {
            if (((byte >> bit) & 1U) != 0) {
                table.position[byte][n++] = bit;
            }
        }
        table.count[byte] = n;
    }
    return table;
}

constexpr Bit_positions bit_positions = make_bit_positions();

inline const __m128i* positions_of(std::uint64_t mask, unsigned byte)
{
    return reinterpret_cast<const __m128i*>(bit_positions.position[(mask >> (8 * byte)) & 0xFFU]);
}

inline std::size_t count_of(std::uint64_t mask, unsigned byte)
{
    return bit_positions.count[(mask >> (8 * byte)) & 0xFFU];
}

inline std::uint64_t bits_of(int mask)
{
    return static_cast<std::uint32_t>(mask);
}

// The windows of two lines, one in each half. The second goes in with one
// load into the high half (MOVHPD), not a load and an unpack.
[[gnu::always_inline]] inline __m128i window_pair(const char* first, const char* second)
{
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first))),
                     reinterpret_cast<const double*>(second)));
}

using Break_mask = std::uint64_t (*)(const char*);
using Add_breaks = std::int32_t* (*)(std::int32_t*, std::uint64_t, std::int32_t);
using Convert_group = unsigned (*)(const char*, const std::int32_t*, float*);

// The set's find_breaks (vector_kernels.h).
template <Break_mask break_mask, Add_breaks add_breaks>
std::size_t find_breaks_with(const char* piece, std::size_t size, std::int32_t* ends)
{
    std::int32_t* last = ends;
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        last = add_breaks(last, break_mask(piece + i), static_cast<std::int32_t>(i));
    }
    if (i < size) {
        // The text's last bytes, fewer than 64: copied, so that nothing past
        // them is read.
        char tail[64] = {};
        std::memcpy(tail, piece + i, size - i);
        last = add_breaks(last, break_mask(tail), static_cast<std::int32_t>(i));
    }
    return static_cast<std::size_t>(last - ends);
}

// The set's convert_lines (vector_kernels.h), `group` lines at a time.
template <std::size_t group, Convert_group convert_group>
void convert_lines_with(const char* piece, const char* first_line, std::int32_t* ends, std::size_t count,
                        float* out)
{
    // The last group is filled with empty lines at the last break, which are
    // refused and dropped.
    for (std::size_t k = count + 1; k < count + 1 + group; ++k) {
        ends[k] = ends[count];
    }
    for (std::size_t i = 0; i < count; i += group) {
        float samples[group];
        const std::size_t taken = count - i < group ? count - i : group;
        float* const to = taken == group ? out + i : samples;
        unsigned refused = convert_group(piece, ends + i, to);
        if (to == samples) {
            std::memcpy(out + i, samples, taken * sizeof(float));
        }
        refused &= (1U << taken) - 1;
        while (refused != 0) {
            const auto k = static_cast<std::size_t>(__builtin_ctz(refused)) + i + 1;
            const char* const start = line_start(piece, first_line, ends, k);
            out[k - 1] = sample_of_line(start, static_cast<std::size_t>(piece + ends[k] - start));
            refused &= refused - 1;
        }
    }
}
