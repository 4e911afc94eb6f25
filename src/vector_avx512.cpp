// The AVX-512 kernel, where the processor has it with its byte and word
// instructions (AVX512BW) and its byte compress (AVX512VBMI2): sixteen lines
// at once, and the breaks of 64 bytes as one mask, packed in one instruction.
// Its steps for the plan of vector_plan.h; the file is compiled with
// -mavx512f -mavx512bw -mavx512vbmi2.
#include "vector_kernels.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

// GCC 12 takes the undefined first operand that its headers give most
// AVX-512 intrinsics (_mm512_undefined_epi32) for an uninitialized variable.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace avx512 {

#include "vector_plan.h"

namespace {

[[gnu::always_inline]] inline std::uint64_t break_mask(const char* p)
{
    return _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(p), _mm512_set1_epi8('\n'));
}

// As the SSE2 add_breaks: the offsets of the block's bytes, packed to those of
// its breaks in one instruction, then widened sixteen at a time.
[[gnu::always_inline]] inline std::int32_t* add_breaks(std::int32_t* ends, std::uint64_t mask,
                                                       std::int32_t offset)
{
    if (mask == 0) {
        return ends;
    }
    const __m512i bytes =
        _mm512_set_epi8(63, 62, 61, 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 49, 48, 47, 46, 45, 44, 43,
                        42, 41, 40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22,
                        21, 20, 19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m512i packed = _mm512_maskz_compress_epi8(mask, bytes);
    const __m512i base = _mm512_set1_epi32(offset);
    const auto count = static_cast<std::size_t>(__builtin_popcountll(mask));
    _mm512_storeu_si512(ends, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(packed)), base));
    if (count > 16) {
        _mm512_storeu_si512(
            ends + 16, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 1)), base));
        _mm512_storeu_si512(
            ends + 32, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 2)), base));
        _mm512_storeu_si512(
            ends + 48, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 3)), base));
    }
    return ends + count;
}

// Eight lines, one in each 64-bit lane.
struct Lanes {
    __m512i fours;
    __m512i scale;
    __m512i accepted; // all ones where the line is of the plain form
};

// As the AVX2 read_four, for eight lines.
[[gnu::always_inline]] inline Lanes read_eight(__m512i window, __m512i shifts)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i own = _mm512_sllv_epi64(_mm512_set1_epi8(-1), shifts);
    const __m512i first = _mm512_andnot_si512(_mm512_slli_epi64(own, 8), own);
    const __m512i minus =
        _mm512_and_si512(_mm512_movm_epi8(_mm512_cmpeq_epi8_mask(window, _mm512_set1_epi8('-'))), first);
    const __m512i dot =
        _mm512_and_si512(_mm512_movm_epi8(_mm512_cmpeq_epi8_mask(window, _mm512_set1_epi8('.'))), own);
    const __m512i digits = _mm512_sub_epi8(window, _mm512_set1_epi8('0'));
    const __m512i is_digit =
        _mm512_and_si512(_mm512_movm_epi8(_mm512_cmple_epu8_mask(digits, _mm512_set1_epi8(9))), own);
    const __m512i other = _mm512_andnot_si512(_mm512_or_si512(_mm512_or_si512(is_digit, dot), minus), own);
    const __m512i dot_bit = _mm512_and_si512(dot, _mm512_set1_epi8(1));
    const __m512i before_dot = _mm512_sub_epi64(dot_bit, _mm512_set1_epi64(1));
    const __m512i second_dot = _mm512_and_si512(dot_bit, before_dot);
    const __m512i moved = _mm512_maskz_mov_epi64(_mm512_test_epi64_mask(dot_bit, dot_bit), before_dot);
    const __m512i values = _mm512_and_si512(digits, is_digit);
    const __m512i joined = _mm512_or_si512(_mm512_andnot_si512(moved, values),
                                           _mm512_slli_epi64(_mm512_and_si512(values, moved), 8));
    const __m512i after_dot = _mm512_andnot_si512(_mm512_or_si512(before_dot, dot), own);
    const __m512i pairs = _mm512_maddubs_epi16(joined, _mm512_set1_epi16(0x010A));
    const __m512i marks = _mm512_or_si512(_mm512_and_si512(after_dot, _mm512_set1_epi8(1)),
                                          _mm512_and_si512(minus, _mm512_set1_epi8(-128)));
    const __m512i refusing = _mm512_or_si512(other, second_dot);
    return {
        _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064)),
        _mm512_sad_epu8(marks, zero),
        _mm512_maskz_set1_epi64(
            _mm512_test_epi64_mask(is_digit, is_digit) & _mm512_testn_epi64_mask(refusing, refusing), -1),
    };
}

// The windows of lines 0, 1, 4, 5, 8, 9, 12 and 13 of a group (`first` = 0),
// or of lines 2, 3, 6, 7, 10, 11, 14 and 15 (`first` = 2), as the AVX2
// windows.
[[gnu::always_inline]] inline __m512i windows(const char* piece, const std::int32_t* ends, int first)
{
    __m128i pairs[4];
    for (int k = 0; k < 4; ++k) {
        pairs[k] =
            window_pair(window_at(piece, ends[first + 4 * k]), window_at(piece, ends[first + 4 * k + 1]));
    }
    const __m256i low = _mm256_inserti128_si256(_mm256_castsi128_si256(pairs[0]), pairs[1], 1);
    const __m256i high = _mm256_inserti128_si256(_mm256_castsi128_si256(pairs[2]), pairs[3], 1);
    return _mm512_inserti64x4(_mm512_castsi256_si512(low), high, 1);
}

// As the AVX2 low_halves, for lines 0-15.
[[gnu::always_inline]] inline __m512i low_halves(__m512i a, __m512i b)
{
    return _mm512_castps_si512(
        _mm512_shuffle_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// As the AVX2 convert_eight, for the sixteen lines that end at piece + ends[1..16].
unsigned convert_sixteen(const char* piece, const std::int32_t* ends, float* out)
{
    const __m512i line_ends = _mm512_loadu_si512(ends + 1);
    const __m512i breaks_before = _mm512_loadu_si512(ends);
    const __m512i lengths =
        _mm512_sub_epi32(_mm512_sub_epi32(line_ends, breaks_before), _mm512_set1_epi32(1));
    const __m512i shifts = _mm512_sub_epi32(_mm512_set1_epi32(64), _mm512_slli_epi32(lengths, 3));
    const __m512i zero = _mm512_setzero_si512();
    const Lanes a = read_eight(windows(piece, ends + 1, 0), _mm512_unpacklo_epi32(shifts, zero));
    const Lanes b = read_eight(windows(piece, ends + 1, 2), _mm512_unpackhi_epi32(shifts, zero));

    const __m512i mantissas =
        _mm512_madd_epi16(_mm512_packs_epi32(a.fours, b.fours), _mm512_set1_epi32(0x00012710));
    const __m512i scales = low_halves(a.scale, b.scale);
    // Only the first eight powers are picked: a scale's low four bits are at
    // most 7.
    const __m512 divisors =
        _mm512_permutexvar_ps(scales, _mm512_castps256_ps512(_mm256_loadu_ps(powers_of_ten)));
    const __m512i sign = _mm512_slli_epi32(_mm512_srli_epi32(scales, 7), 31);
    const __m512 magnitudes = _mm512_div_ps(_mm512_cvtepi32_ps(mantissas), divisors);
    _mm512_storeu_ps(out, _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(magnitudes), sign)));
    const __m512i accepted = low_halves(a.accepted, b.accepted);
    return ~static_cast<unsigned>(_mm512_test_epi32_mask(accepted, accepted)) & 0xFFFFU;
}

} // namespace

std::size_t find_breaks(const char* piece, std::size_t size, std::int32_t* ends)
{
    return find_breaks_with<break_mask, add_breaks>(piece, size, ends);
}

void convert_lines(const char* piece, const char* first_line, std::int32_t* ends, std::size_t count,
                   float* out)
{
    convert_lines_with<16, convert_sixteen>(piece, first_line, ends, count, out);
}

} // namespace avx512
