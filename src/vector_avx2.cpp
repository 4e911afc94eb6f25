// The AVX2 kernel, where the processor has it: eight lines at once. Its
// steps for the plan of vector_plan.h; the file is compiled with -mavx2.
#include "vector_kernels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace avx2 {

#include "vector_plan.h"

namespace {

[[gnu::always_inline]] inline std::uint64_t break_mask(const char* p)
{
    const __m256i newline = _mm256_set1_epi8('\n');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return bits_of(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, newline))) |
           bits_of(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, newline))) << 32U;
}

// As the SSE2 add_breaks.
[[gnu::always_inline]] inline std::int32_t* add_breaks(std::int32_t* ends, std::uint64_t mask,
                                                       std::int32_t offset)
{
    if (mask == 0) {
        return ends;
    }
    for (unsigned byte = 0; byte < 8; ++byte) {
        const __m256i at = _mm256_cvtepu8_epi32(_mm_loadl_epi64(positions_of(mask, byte)));
        const __m256i base = _mm256_set1_epi32(offset + static_cast<std::int32_t>(8 * byte));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(ends), _mm256_add_epi32(at, base));
        ends += count_of(mask, byte);
    }
    return ends;
}

// Four lines, one in each 64-bit lane.
struct Lanes {
    __m256i fours;
    __m256i scale;
    __m256i accepted; // all ones where the line is of the plain form
};

// As the SSE2 read_two, for four lines; `shifts` holds 64 - 8 x length in the
// low 32 bits of each lane. A line longer than the window, or empty, has no
// own bytes and so no digit: it is refused.
[[gnu::always_inline]] inline Lanes read_four(__m256i window, __m256i shifts)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i own = _mm256_sllv_epi64(_mm256_set1_epi8(-1), shifts);
    const __m256i first = _mm256_andnot_si256(_mm256_slli_epi64(own, 8), own);
    const __m256i minus = _mm256_and_si256(_mm256_cmpeq_epi8(window, _mm256_set1_epi8('-')), first);
    const __m256i dot = _mm256_and_si256(_mm256_cmpeq_epi8(window, _mm256_set1_epi8('.')), own);
    const __m256i digits = _mm256_sub_epi8(window, _mm256_set1_epi8('0'));
    const __m256i is_digit =
        _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(digits, _mm256_set1_epi8(9)), digits), own);
    const __m256i other = _mm256_andnot_si256(_mm256_or_si256(_mm256_or_si256(is_digit, dot), minus), own);
    const __m256i dot_bit = _mm256_and_si256(dot, _mm256_set1_epi8(1));
    const __m256i before_dot = _mm256_sub_epi64(dot_bit, _mm256_set1_epi64x(1));
    const __m256i second_dot = _mm256_and_si256(dot_bit, before_dot);
    const __m256i moved = _mm256_andnot_si256(_mm256_cmpeq_epi64(dot_bit, zero), before_dot);
    const __m256i values = _mm256_and_si256(digits, is_digit);
    const __m256i joined = _mm256_or_si256(_mm256_andnot_si256(moved, values),
                                           _mm256_slli_epi64(_mm256_and_si256(values, moved), 8));
    const __m256i after_dot = _mm256_andnot_si256(_mm256_or_si256(before_dot, dot), own);
    const __m256i pairs = _mm256_maddubs_epi16(joined, _mm256_set1_epi16(0x010A));
    const __m256i marks = _mm256_or_si256(_mm256_and_si256(after_dot, _mm256_set1_epi8(1)),
                                          _mm256_and_si256(minus, _mm256_set1_epi8(-128)));
    return {
        _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00010064)),
        _mm256_sad_epu8(marks, zero),
        _mm256_andnot_si256(_mm256_cmpeq_epi64(is_digit, zero),
                            _mm256_cmpeq_epi64(_mm256_or_si256(other, second_dot), zero)),
    };
}

// The windows of lines 0, 1, 4 and 5 of a group (`first` = 0), or of lines
// 2, 3, 6 and 7 (`first` = 2): the order in which the in-lane packing and
// shuffles below put the lines back in order.
[[gnu::always_inline]] inline __m256i windows(const char* piece, const std::int32_t* ends, int first)
{
    const __m128i low = window_pair(window_at(piece, ends[first]), window_at(piece, ends[first + 1]));
    const __m128i high = window_pair(window_at(piece, ends[first + 4]), window_at(piece, ends[first + 5]));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The low 32 bits of each 64-bit lane of `a` and `b`, interleaved by pairs
// within each 128-bit half: lines 0-3, then 4-7, for the windows above.
[[gnu::always_inline]] inline __m256i low_halves(__m256i a, __m256i b)
{
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// As the SSE2 convert_four, for the eight lines that end at piece + ends[1..8].
unsigned convert_eight(const char* piece, const std::int32_t* ends, float* out)
{
    const __m256i line_ends = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ends + 1));
    const __m256i breaks_before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(ends));
    const __m256i lengths =
        _mm256_sub_epi32(_mm256_sub_epi32(line_ends, breaks_before), _mm256_set1_epi32(1));
    // 64 - 8 x length: no own bytes for a length past the window, which
    // gives a negative count, a large one as 64 bits (lengths are at most a
    // piece and a window, so 8 x length cannot wrap).
    const __m256i shifts = _mm256_sub_epi32(_mm256_set1_epi32(64), _mm256_slli_epi32(lengths, 3));
    const __m256i zero = _mm256_setzero_si256();
    const Lanes a = read_four(windows(piece, ends + 1, 0), _mm256_unpacklo_epi32(shifts, zero));
    const Lanes b = read_four(windows(piece, ends + 1, 2), _mm256_unpackhi_epi32(shifts, zero));

    const __m256i mantissas =
        _mm256_madd_epi16(_mm256_packs_epi32(a.fours, b.fours), _mm256_set1_epi32(0x00012710));
    const __m256i accepted = low_halves(a.accepted, b.accepted);
    const __m256i scales = low_halves(a.scale, b.scale);
    const __m256 divisors = _mm256_permutevar8x32_ps(_mm256_loadu_ps(powers_of_ten), scales);
    const __m256 sign = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_srli_epi32(scales, 7), 31));
    _mm256_storeu_ps(out, _mm256_xor_ps(_mm256_div_ps(_mm256_cvtepi32_ps(mantissas), divisors), sign));
    return ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(accepted))) & 0xFFU;
}

} // namespace

std::size_t find_breaks(const char* piece, std::size_t size, std::int32_t* ends)
{
    return find_breaks_with<break_mask, add_breaks>(piece, size, ends);
}

void convert_lines(const char* piece, const char* first_line, std::int32_t* ends, std::size_t count,
                   float* out)
{
    convert_lines_with<8, convert_eight>(piece, first_line, ends, count, out);
}

} // namespace avx2
