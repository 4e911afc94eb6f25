#include "sample_kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "parse_number.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The scalar kernel: each line to parse_sample, as it comes.
void append_samples_scalar(std::string_view lines, std::vector<float>& signal)
{
    while (!lines.empty()) {
        const std::size_t line_end = std::min(lines.find('\n'), lines.size());
        signal.push_back(parse_sample(lines.substr(0, line_end)));
        lines.remove_prefix(std::min(line_end + 1, lines.size()));
    }
}

#if defined(__x86_64__)

// The vector kernels share one plan. The text is taken in pieces of this many
// bytes (a multiple of 64): first the line breaks of a piece, 64 bytes at a
// time, then its lines, while both are in the first-level cache. A line of at
// most `window_size` bytes is read as the 8 bytes that end at its break, in
// one 64-bit lane, several lines at once: the bytes of earlier lines are
// masked off, a '-' is allowed only first, the dot is found and taken out,
// every other byte must be a digit, and the digits are combined by
// multiply-adds into a mantissa. With a dot it has at most 7 digits, below
// 2^24, so that it and the power of ten are exact floats, and one
// single-precision division gives the nearest float of the decimal, which is
// also the nearest float of strtod's double (53 >= 2 x 24 + 2, so rounding
// twice changes nothing). Without one the division is by 1, and the
// conversion of the mantissa to float is the only rounding. Every other line
// (longer, an exponent, CR, leading space or '+', junk) goes to parse_sample,
// whose result is the same for these lines too.
constexpr std::size_t piece_size = 8192;
constexpr std::int32_t window_size = 8;
// Breaks of a piece as offsets from its start: the one before its first line,
// its own, and room for the entries that the break finders and the last group
// write past them.
constexpr std::size_t breaks_room = 1 + piece_size + 16;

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

const __m128i* positions_of(std::uint64_t mask, unsigned byte)
{
    return reinterpret_cast<const __m128i*>(bit_positions.position[(mask >> (8 * byte)) & 0xFFU]);
}

std::size_t count_of(std::uint64_t mask, unsigned byte)
{
    return bit_positions.count[(mask >> (8 * byte)) & 0xFFU];
}

// The break before the first line of the piece, as an offset from the
// piece: a line that began long before counts as one too long for a window.
std::int32_t offset_before(const char* piece, const char* first_line)
{
    return static_cast<std::int32_t>(std::max((first_line - piece) - 1, std::ptrdiff_t{-2} * window_size));
}

// The window of the line whose break is at piece + end: the `window_size`
// bytes before it. Counted as an offset first, so that no pointer is formed
// before the text.
const char* window_at(const char* piece, std::int32_t end)
{
    return piece + (end - window_size);
}

// The line that ends at piece + ends[k], after the break before it.
std::string_view line_at(const char* piece, const char* first_line, const std::int32_t* ends, std::size_t k)
{
    const char* const start = k == 1 ? first_line : piece + ends[k - 1] + 1;
    return {start, static_cast<std::size_t>(piece + ends[k] - start)};
}

std::uint64_t bits_of(int mask)
{
    return static_cast<std::uint32_t>(mask);
}

// SSE2: every x86-64 has it.

[[gnu::always_inline]] inline std::uint64_t break_mask_sse2(const char* p)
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
[[gnu::always_inline]] inline std::int32_t* add_breaks_sse2(std::int32_t* ends, std::uint64_t mask,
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

// Stores the offsets of the line breaks among the `size` bytes at `piece`
// from ends[0] on and returns their count.
std::size_t find_breaks_sse2(const char* piece, std::size_t size, std::int32_t* ends)
{
    std::int32_t* last = ends;
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        last = add_breaks_sse2(last, break_mask_sse2(piece + i), static_cast<std::int32_t>(i));
    }
    if (i < size) {
        // The text's last bytes, fewer than 64: copied, so that nothing past
        // them is read.
        char tail[64] = {};
        std::memcpy(tail, piece + i, size - i);
        last = add_breaks_sse2(last, break_mask_sse2(tail), static_cast<std::int32_t>(i));
    }
    return static_cast<std::size_t>(last - ends);
}

[[gnu::always_inline]] inline __m128i equal_zero_64_sse2(__m128i x)
{
    const __m128i zero32 = _mm_cmpeq_epi32(x, _mm_setzero_si128());
    return _mm_and_si128(zero32, _mm_shuffle_epi32(zero32, _MM_SHUFFLE(2, 3, 0, 1)));
}

// Two lines, one in each 64-bit lane.
struct Lanes_sse2 {
    __m128i fours;   // the mantissa's digits as two numbers of four, in 32 bits each
    __m128i scale;   // the number of digits after the dot, plus 128 for a '-'
    __m128i refused; // not zero where the line is not of the plain form
};

// `window` holds the 8 bytes before each line's break, `own` flags the
// line's own bytes among them.
[[gnu::always_inline]] inline Lanes_sse2 read_two_sse2(__m128i window, __m128i own)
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
    const __m128i moved = _mm_andnot_si128(equal_zero_64_sse2(dot_bit), before_dot);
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
        _mm_or_si128(_mm_or_si128(other, second_dot), equal_zero_64_sse2(is_digit)),
    };
}

// The line's own bytes of a window: those at index 8 - length and after.
// `lengths` holds a line's length in the low 32 bits of each 64-bit lane.
[[gnu::always_inline]] inline __m128i own_bytes_sse2(__m128i lengths)
{
    const __m128i byte_index = _mm_set_epi8(7, 6, 5, 4, 3, 2, 1, 0, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i spread =
        _mm_shuffle_epi32(_mm_mul_epu32(lengths, _mm_set1_epi32(0x01010101)), _MM_SHUFFLE(2, 2, 0, 0));
    return _mm_cmpgt_epi8(_mm_add_epi8(byte_index, spread), _mm_set1_epi8(window_size - 1));
}

// The windows of two lines, one in each half. The second goes in with one
// load into the high half (MOVHPD), not a load and an unpack.
[[gnu::always_inline]] inline __m128i window_pair(const char* first, const char* second)
{
    return _mm_castpd_si128(
        _mm_loadh_pd(_mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(first))),
                     reinterpret_cast<const double*>(second)));
}

// The low 32 bits of each 64-bit lane of `a`, then of `b`.
[[gnu::always_inline]] inline __m128i low_halves_sse2(__m128i a, __m128i b)
{
    return _mm_castps_si128(
        _mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// Converts the four lines that end at piece + ends[1..4] into out[0..3], and
// returns a bit for each line that is not of the plain form, whose sample
// must come from parse_sample.
unsigned convert_four_sse2(const char* piece, const std::int32_t* ends, float* out)
{
    const __m128i line_ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ends + 1));
    const __m128i breaks_before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ends));
    const __m128i lengths = _mm_sub_epi32(_mm_sub_epi32(line_ends, breaks_before), _mm_set1_epi32(1));
    const Lanes_sse2 low = read_two_sse2(window_pair(window_at(piece, ends[1]), window_at(piece, ends[2])),
                                         own_bytes_sse2(_mm_unpacklo_epi32(lengths, lengths)));
    const Lanes_sse2 high = read_two_sse2(window_pair(window_at(piece, ends[3]), window_at(piece, ends[4])),
                                          own_bytes_sse2(_mm_unpackhi_epi32(lengths, lengths)));

    const __m128i mantissas =
        _mm_madd_epi16(_mm_packs_epi32(low.fours, high.fours), _mm_set1_epi32(0x00012710));
    const __m128i too_long = _mm_or_si128(_mm_cmpgt_epi32(lengths, _mm_set1_epi32(window_size)),
                                          _mm_cmpgt_epi32(_mm_set1_epi32(1), lengths));
    const __m128i accepted =
        low_halves_sse2(equal_zero_64_sse2(low.refused), equal_zero_64_sse2(high.refused));
    const __m128i refused = _mm_or_si128(too_long, _mm_xor_si128(accepted, _mm_set1_epi8(-1)));

    alignas(16) std::int32_t scales[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(scales), low_halves_sse2(low.scale, high.scale));
    const auto power = [&](int i) { return powers_of_ten[scales[i] & 0x7F]; };
    const __m128 divisors = _mm_setr_ps(power(0), power(1), power(2), power(3));
    const __m128 sign = _mm_castsi128_ps(
        _mm_slli_epi32(_mm_srli_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(scales)), 7), 31));
    _mm_storeu_ps(out, _mm_xor_ps(_mm_div_ps(_mm_cvtepi32_ps(mantissas), divisors), sign));
    return static_cast<unsigned>(_mm_movemask_ps(_mm_castsi128_ps(refused)));
}

// AVX2, where the processor has it. Only these functions are compiled for it,
// here beside the others: code they share with the rest of the program, such
// as std::vector's, keeps its one plain copy, which a file compiled with
// -mavx2 could replace with an AVX2 one at link time.
#define AVX2_CODE __attribute__((target("avx2")))

[[gnu::always_inline]] AVX2_CODE inline std::uint64_t break_mask_avx2(const char* p)
{
    const __m256i newline = _mm256_set1_epi8('\n');
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return bits_of(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, newline))) |
           bits_of(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, newline))) << 32U;
}

// As add_breaks_sse2.
[[gnu::always_inline]] AVX2_CODE inline std::int32_t* add_breaks_avx2(std::int32_t* ends, std::uint64_t mask,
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

AVX2_CODE std::size_t find_breaks_avx2(const char* piece, std::size_t size, std::int32_t* ends)
{
    std::int32_t* last = ends;
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        last = add_breaks_avx2(last, break_mask_avx2(piece + i), static_cast<std::int32_t>(i));
    }
    if (i < size) {
        char tail[64] = {};
        std::memcpy(tail, piece + i, size - i);
        last = add_breaks_avx2(last, break_mask_avx2(tail), static_cast<std::int32_t>(i));
    }
    return static_cast<std::size_t>(last - ends);
}

// Four lines, one in each 64-bit lane.
struct Lanes_avx2 {
    __m256i fours;
    __m256i scale;
    __m256i accepted; // all ones where the line is of the plain form
};

// As read_two_sse2, for four lines; `shifts` holds 64 - 8 x length in the
// low 32 bits of each lane. A line longer than the window, or empty, has no
// own bytes and so no digit: it is refused.
[[gnu::always_inline]] AVX2_CODE inline Lanes_avx2 read_four_avx2(__m256i window, __m256i shifts)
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
[[gnu::always_inline]] AVX2_CODE inline __m256i windows_avx2(const char* piece, const std::int32_t* ends,
                                                             int first)
{
    const __m128i low = window_pair(window_at(piece, ends[first]), window_at(piece, ends[first + 1]));
    const __m128i high = window_pair(window_at(piece, ends[first + 4]), window_at(piece, ends[first + 5]));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

// The low 32 bits of each 64-bit lane of `a` and `b`, interleaved by pairs
// within each 128-bit half: lines 0-3, then 4-7, for the windows above.
[[gnu::always_inline]] AVX2_CODE inline __m256i low_halves_avx2(__m256i a, __m256i b)
{
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// As convert_four_sse2, for the eight lines that end at piece + ends[1..8].
AVX2_CODE unsigned convert_eight_avx2(const char* piece, const std::int32_t* ends, float* out)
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
    const Lanes_avx2 a =
        read_four_avx2(windows_avx2(piece, ends + 1, 0), _mm256_unpacklo_epi32(shifts, zero));
    const Lanes_avx2 b =
        read_four_avx2(windows_avx2(piece, ends + 1, 2), _mm256_unpackhi_epi32(shifts, zero));

    const __m256i mantissas =
        _mm256_madd_epi16(_mm256_packs_epi32(a.fours, b.fours), _mm256_set1_epi32(0x00012710));
    const __m256i accepted = low_halves_avx2(a.accepted, b.accepted);
    const __m256i scales = low_halves_avx2(a.scale, b.scale);
    const __m256 divisors = _mm256_permutevar8x32_ps(_mm256_loadu_ps(powers_of_ten), scales);
    const __m256 sign = _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_srli_epi32(scales, 7), 31));
    _mm256_storeu_ps(out, _mm256_xor_ps(_mm256_div_ps(_mm256_cvtepi32_ps(mantissas), divisors), sign));
    return ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(accepted))) & 0xFFU;
}

// AVX-512, where the processor has it with its byte and word instructions
// (AVX512BW) and its byte compress (AVX512VBMI2): sixteen lines at once, and
// the breaks of 64 bytes as one mask, packed in one instruction.
#define AVX512_CODE __attribute__((target("avx512f,avx512bw,avx512vbmi2")))

// GCC 12 takes the undefined first operand that its headers give most
// AVX-512 intrinsics (_mm512_undefined_epi32) for an uninitialized variable.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// As add_breaks_sse2: the offsets of the block's bytes, packed to those of
// its breaks in one instruction, then widened sixteen at a time.
[[gnu::always_inline]] AVX512_CODE inline std::int32_t*
add_breaks_avx512(std::int32_t* ends, std::uint64_t mask, std::int32_t offset)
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

AVX512_CODE std::size_t find_breaks_avx512(const char* piece, std::size_t size, std::int32_t* ends)
{
    const __m512i newline = _mm512_set1_epi8('\n');
    std::int32_t* last = ends;
    std::size_t i = 0;
    for (; i + 64 <= size; i += 64) {
        const std::uint64_t mask = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(piece + i), newline);
        last = add_breaks_avx512(last, mask, static_cast<std::int32_t>(i));
    }
    if (i < size) {
        char tail[64] = {};
        std::memcpy(tail, piece + i, size - i);
        const std::uint64_t mask = _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(tail), newline);
        last = add_breaks_avx512(last, mask, static_cast<std::int32_t>(i));
    }
    return static_cast<std::size_t>(last - ends);
}

// Eight lines, one in each 64-bit lane.
struct Lanes_avx512 {
    __m512i fours;
    __m512i scale;
    __m512i accepted; // all ones where the line is of the plain form
};

// As read_four_avx2, for eight lines.
[[gnu::always_inline]] AVX512_CODE inline Lanes_avx512 read_eight_avx512(__m512i window, __m512i shifts)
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
// or of lines 2, 3, 6, 7, 10, 11, 14 and 15 (`first` = 2), as in
// windows_avx2.
[[gnu::always_inline]] AVX512_CODE inline __m512i windows_avx512(const char* piece, const std::int32_t* ends,
                                                                 int first)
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

// As low_halves_avx2, for lines 0-15.
[[gnu::always_inline]] AVX512_CODE inline __m512i low_halves_avx512(__m512i a, __m512i b)
{
    return _mm512_castps_si512(
        _mm512_shuffle_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

// As convert_eight_avx2, for the sixteen lines that end at piece + ends[1..16].
AVX512_CODE unsigned convert_sixteen_avx512(const char* piece, const std::int32_t* ends, float* out)
{
    const __m512i line_ends = _mm512_loadu_si512(ends + 1);
    const __m512i breaks_before = _mm512_loadu_si512(ends);
    const __m512i lengths =
        _mm512_sub_epi32(_mm512_sub_epi32(line_ends, breaks_before), _mm512_set1_epi32(1));
    const __m512i shifts = _mm512_sub_epi32(_mm512_set1_epi32(64), _mm512_slli_epi32(lengths, 3));
    const __m512i zero = _mm512_setzero_si512();
    const Lanes_avx512 a =
        read_eight_avx512(windows_avx512(piece, ends + 1, 0), _mm512_unpacklo_epi32(shifts, zero));
    const Lanes_avx512 b =
        read_eight_avx512(windows_avx512(piece, ends + 1, 2), _mm512_unpackhi_epi32(shifts, zero));

    const __m512i mantissas =
        _mm512_madd_epi16(_mm512_packs_epi32(a.fours, b.fours), _mm512_set1_epi32(0x00012710));
    const __m512i scales = low_halves_avx512(a.scale, b.scale);
    // Only the first eight powers are picked: a scale's low four bits are at
    // most 7.
    const __m512 divisors =
        _mm512_permutexvar_ps(scales, _mm512_castps256_ps512(_mm256_loadu_ps(powers_of_ten)));
    const __m512i sign = _mm512_slli_epi32(_mm512_srli_epi32(scales, 7), 31);
    const __m512 magnitudes = _mm512_div_ps(_mm512_cvtepi32_ps(mantissas), divisors);
    _mm512_storeu_ps(out, _mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(magnitudes), sign)));
    const __m512i accepted = low_halves_avx512(a.accepted, b.accepted);
    return ~static_cast<unsigned>(_mm512_test_epi32_mask(accepted, accepted)) & 0xFFFFU;
}

// Converts the `count` lines that end at piece + ends[1..count], the first
// starting at `first_line`, into out[0..count). ends[0] is the break before
// the first line, as offset_before gives it, and ends has room for a group
// past the count. Each window lies after the start of the text.
template <std::size_t group, unsigned (*convert_group)(const char*, const std::int32_t*, float*)>
[[gnu::always_inline]] inline void convert_lines(const char* piece, const char* first_line,
                                                 std::int32_t* ends, std::size_t count, float* out)
{
    // The last group is filled with empty lines at the last break, which are
    // refused and dropped.
    std::fill(ends + count + 1, ends + count + 1 + group, ends[count]);
    for (std::size_t i = 0; i < count; i += group) {
        float samples[group];
        const std::size_t taken = std::min(group, count - i);
        float* const to = taken == group ? out + i : samples;
        unsigned refused = convert_group(piece, ends + i, to);
        if (to == samples) {
            std::copy(samples, samples + taken, out + i);
        }
        refused &= (1U << taken) - 1;
        while (refused != 0) {
            const auto lane = static_cast<std::size_t>(__builtin_ctz(refused));
            out[i + lane] = parse_sample(line_at(piece, first_line, ends, i + lane + 1));
            refused &= refused - 1;
        }
    }
}

AVX512_CODE void convert_lines_avx512(const char* piece, const char* first_line, std::int32_t* ends,
                                      std::size_t count, float* out)
{
    convert_lines<16, convert_sixteen_avx512>(piece, first_line, ends, count, out);
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

AVX2_CODE void convert_lines_avx2(const char* piece, const char* first_line, std::int32_t* ends,
                                  std::size_t count, float* out)
{
    convert_lines<8, convert_eight_avx2>(piece, first_line, ends, count, out);
}

void convert_lines_sse2(const char* piece, const char* first_line, std::int32_t* ends, std::size_t count,
                        float* out)
{
    convert_lines<4, convert_four_sse2>(piece, first_line, ends, count, out);
}

// The vector kernels: the breaks of each piece, then its lines.
void append_samples_vector(std::string_view lines, std::vector<float>& signal, Sample_kernel kernel)
{
    const char* const begin = lines.data();
    const char* const end = begin + lines.size();
    std::int32_t ends[breaks_room];
    const char* line_start = begin; // of the first line not yet converted
    for (const char* piece = begin; piece < end;) {
        const auto size = std::min<std::size_t>(piece_size, static_cast<std::size_t>(end - piece));
        const std::size_t count = kernel == Sample_kernel::avx512 ? find_breaks_avx512(piece, size, ends + 1)
                                  : kernel == Sample_kernel::avx2 ? find_breaks_avx2(piece, size, ends + 1)
                                                                  : find_breaks_sse2(piece, size, ends + 1);
        ends[0] = offset_before(piece, line_start);
        // A line that ends in the text's first bytes has no whole window
        // inside the text: it is converted alone.
        std::size_t first = 0;
        while (first < count && piece + ends[first + 1] < begin + window_size) {
            signal.push_back(parse_sample(line_at(piece, line_start, ends, first + 1)));
            line_start = piece + ends[first + 1] + 1;
            ++first;
        }
        const std::size_t old_size = signal.size();
        signal.resize(old_size + count - first);
        if (count > first) {
            const auto convert = kernel == Sample_kernel::avx512 ? convert_lines_avx512
                                 : kernel == Sample_kernel::avx2 ? convert_lines_avx2
                                                                 : convert_lines_sse2;
            convert(piece, line_start, ends + first, count - first, signal.data() + old_size);
            line_start = piece + ends[count] + 1;
        }
        piece += size;
    }
    if (line_start < end) {
        signal.push_back(
            parse_sample(std::string_view(line_start, static_cast<std::size_t>(end - line_start))));
    }
}

bool avx2_supported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

// The processor has the instructions and the system saves their registers.
bool avx512_supported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
           __builtin_cpu_supports("avx512vbmi2") != 0;
}

#endif

} // namespace

std::vector<Sample_kernel> supported_kernels()
{
    std::vector<Sample_kernel> kernels{Sample_kernel::scalar};
#if defined(__x86_64__)
    kernels.push_back(Sample_kernel::sse2);
    if (avx2_supported()) {
        kernels.push_back(Sample_kernel::avx2);
    }
    if (avx512_supported()) {
        kernels.push_back(Sample_kernel::avx512);
    }
#endif
    return kernels;
}

const char* kernel_name(Sample_kernel kernel)
{
    switch (kernel) {
    case Sample_kernel::sse2:
        return "sse2";
    case Sample_kernel::avx2:
        return "avx2";
    case Sample_kernel::avx512:
        return "avx512";
    case Sample_kernel::scalar:
        break;
    }
    return "scalar";
}

Sample_kernel fastest_kernel()
{
    return supported_kernels().back();
}

void append_samples(std::string_view lines, std::vector<float>& signal, [[maybe_unused]] Sample_kernel kernel)
{
#if defined(__x86_64__)
    if (kernel != Sample_kernel::scalar) {
        append_samples_vector(lines, signal, kernel);
        return;
    }
#endif
    append_samples_scalar(lines, signal);
}
