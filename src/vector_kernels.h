#pragma once

#include <cstddef>
#include <cstdint>

// The two steps of the vector kernels for one piece of text, once per
// instruction set: the plan is vector_plan.h, and each set's file
// (vector_sse2.cpp, vector_avx2.cpp, vector_avx512.cpp) is compiled with that
// set's flags. sample_kernels.cpp drives them, and calls a set's steps only
// where the processor has it.
//
// find_breaks stores the offsets of the line breaks among the `size` bytes at
// `piece` from ends[0] on and returns their count.
//
// convert_lines converts the `count` lines that end at piece + ends[1..count],
// the first starting at `first_line`, into out[0..count). ends[0] is the
// break before the first line, and ends has room for a group past the count.
// Each line's window lies after the start of the text.
namespace sse2 {
std::size_t find_breaks(const char* piece, std::size_t size, std::int32_t* ends);
void convert_lines(const char* piece, const char* first_line, std::int32_t* ends, std::size_t count,
                   float* out);
} // namespace sse2

namespace avx2 {
std::size_t find_breaks(const char* piece, std::size_t size, std::int32_t* ends);
void convert_lines(const char* piece, const char* first_line, std::int32_t* ends, std::size_t count,
                   float* out);
} // namespace avx2

namespace avx512 {
std::size_t find_breaks(const char* piece, std::size_t size, std::int32_t* ends);
void convert_lines(const char* piece, const char* first_line, std::int32_t* ends, std::size_t count,
                   float* out);
} // namespace avx512

// parse_sample of the `length` bytes at `start`, for the lines that a set
// leaves to it. Compiled without a set's flags, and taking no type of the
// standard library's: a set's file instantiates none of its templates, whose
// copy compiled for AVX2 the linker could keep for the whole program.
float sample_of_line(const char* start, std::size_t length);
