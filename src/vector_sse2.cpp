// The SSE2 kernel, which every x86-64 has: four lines at once. Its steps for
// the plan of vector_plan.h.
#include "vector_kernels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace sse2 {

#include "vector_plan.h"

namespace {

[[gnu::always_inline]] inline std::uint64_t break_mask(const char* p)
{
    const __m128i newline = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + std::size_t{16} * i));
        mask |= bits_of(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, newline))) << (16 * i);
    }
    return mask;
}

// Stores after `ends` the offsets of the breaks that `mask` flags among the
// 64 bytes at `offset`, and returns the new end. Eight entries are written
// for each byte of the mask, whatever its count: those past the count are
// overwritten by the next, or never read. A block inside a long line has
// none, and costs only the test.
[[gnu::always_inline]] inline std::int32_t* add_breaks(std::int32_t* ends, std::uint64_t mask,
                                                       std::int32_t offset)
{
    if (mask == 0) {
        return ends;
    }
    const __m128i zero = _mm_setzero_si128();
    for (unsigned byte = 0; byte < 8; ++byte) {
        const __m128i at = _mm_unpacklo_epi8(_mm_loadl_epi64(positions_of(mask, byte)), zero);
        const __m128i base = _mm_set1_epi32(offset + static_cast<std::int32_t>(8 * byte));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ends), _mm_add_epi32(_mm_unpacklo_epi16(at, zero), base));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(ends + 4),
                         _mm_add_epi32(_mm_unpackhi_epi16(at, zero), base));
        ends += count_of(mask, byte);
    }
    return ends;
}

[[gnu::always_inline]] inline __m128i equal_zero_64(__m128i x)
{
    const __m128i zero32 = _mm_cmpeq_epi32(x, _mm_setzero_si128());
    return _mm_and_si128(zero32, _mm_shuffle_epi32(zero32, _MM_SHUFFLE(2, 3, 0, 1)));
}

// Two lines, one in each 64-bit lane.
struct Lanes {
    __m128i fours;   // the mantissa's digits as two numbers of four, in 32 bits each
    __m128i scale;   // the number of digits after the dot, plus 128 for a '-'
    __m128i refused; // not zero where the line is not of the plain form
};

// `window` holds the 8 bytes before each line's break, `own` flags the
// line's own bytes among them.
[[gnu::always_inline]] inline Lanes read_two(__m128i window, __m128i own)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_andnot_si128(_mm_slli_epi64(own, 8), own);
    const __m128i minus = _mm_and_si128(_mm_cmpeq_epi8(window, _mm_set1_epi8('-')), first);
    const __m128i dot = _mm_and_si128(_mm_cmpeq_epi8(window, _mm_set1_epi8('.')), own);
    const __m128i digits = _mm_sub_epi8(window, _mm_set1_epi8('0'));
    const __m128i is_digit =
        _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(digits, _mm_set1_epi8(9)), digits), own);
    const __m128i other = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(is_digit, dot), minus), own);
    // A 1 in the dot's byte; less one, it flags the bytes before the dot, or
    // all bytes where there is none.
    const __m128i dot_bit = _mm_and_si128(dot, _mm_set1_epi8(1));
    const __m128i before_dot = _mm_sub_epi64(dot_bit, _mm_set1_epi64x(1));
    const __m128i second_dot = _mm_and_si128(dot_bit, before_dot);
    // The digits before the dot move one byte toward the end, over it.
    const __m128i moved = _mm_andnot_si128(equal_zero_64(dot_bit), before_dot);
    const __m128i values = _mm_and_si128(digits, is_digit);
    const __m128i joined =
        _mm_or_si128(_mm_andnot_si128(moved, values), _mm_slli_epi64(_mm_and_si128(values, moved), 8));
    const __m128i after_dot = _mm_andnot_si128(_mm_or_si128(before_dot, dot), own);
    // Pairs of digits, then fours.
    const __m128i ten_one = _mm_set1_epi32(0x0001000A);
    const __m128i pairs = _mm_packs_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(joined, zero), ten_one),
                                          _mm_madd_epi16(_mm_unpackhi_epi8(joined, zero), ten_one));
    const __m128i marks =
        _mm_or_si128(_mm_and_si128(after_dot, _mm_set1_epi8(1)), _mm_and_si128(minus, _mm_set1_epi8(-128)));
    return {
        _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064)),
        _mm_sad_epu8(marks, zero),
        _mm_or_si128(_mm_or_si128(other, second_dot), equal_zero_64(is_digit)),
    };
}

// The line's own bytes of a window: those at index 8 - length and after.
// `lengths` holds a line's length in the low 32 bits of each 64-bit lane.
[[gnu::always_inline]] inline __m128i own_bytes(__m128i lengths)
{
    const __m128i byte_index = _mm_set_epi8(7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i spread =
        _mm_shuffle_epi32(_mm_mul_epu32(lengths, _mm_set1_epi32(0x01010101)), _MM_SHUFFLE(2, 2, 0, 0));
    return _mm_cmpgt_epi8(_mm_add_epi8(byte_index, spread), _mm_set1_epi8(window_size - 1));
}

// The low 32 bits of each 64-bit lane of `a`, then of `b`.
[[gnu::always_inline]] inline __m128i low_halves(__m128i a, __m128i b)
{
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// Converts the four lines that end at piece + ends[1..4] into out[0..3], and
// returns a bit for each line that is not of the plain form, whose sample
// must come from parse_sample.
unsigned convert_four(const char* piece, const std::int32_t* ends, float* out)
{
    const __m128i line_ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ends + 1));
    const __m128i breaks_before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ends));
    const __m128i lengths = _mm_sub_epi32(_mm_sub_epi32(line_ends, breaks_before), _mm_set1_epi32(1));
    const Lanes low = read_two(window_pair(window_at(piece, ends[1]), window_at(piece, ends[2])),
                               own_bytes(_mm_unpacklo_epi32(lengths, lengths)));
    const Lanes high = read_two(window_pair(window_at(piece, ends[3]), window_at(piece, ends[4])),
                                own_bytes(_mm_unpackhi_epi32(lengths, lengths)));

    const __m128i mantissas =
        _mm_madd_epi16(_mm_packs_epi32(low.fours, high.fours), _mm_set1_epi32(0x00012710));
    const __m128i too_long = _mm_or_si128(_mm_cmpgt_epi32(lengths, _mm_set1_epi32(window_size)),
                                          _mm_cmpgt_epi32(_mm_set1_epi32(1), lengths));
    const __m128i accepted = low_halves(equal_zero_64(low.refused), equal_zero_64(high.refused));
    const __m128i refused = _mm_or_si128(too_long, _mm_xor_si128(accepted, _mm_set1_epi8(-1)));

    alignas(16) std::int32_t scales[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(scales), low_halves(low.scale, high.scale));
    const auto power = [&](int i) { return powers_of_ten[scales[i] & 0x7F]; };
    const __m128 divisors = _mm_setr_ps(power(0), power(1), power(2), power(3));
    const __m128 sign = _mm_castsi128_ps(
        _mm_slli_epi32(_mm_srli_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(scales)), 7), 31));
    _mm_storeu_ps(out, _mm_xor_ps(_mm_div_ps(_mm_cvtepi32_ps(mantissas), divisors), sign));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(refused)));
}

} // namespace

std::size_t find_breaks(const char* piece, std::size_t size, std::int32_t* ends)
{
    return find_breaks_with<break_mask, add_breaks>(piece, size, ends);
}

void convert_lines(const char* piece, const char* first_line, std::int32_t* ends, std::size_t count,
                   float* out)
{
    convert_lines_with<4, convert_four>(piece, first_line, ends, count, out);
}

} // namespace sse2
