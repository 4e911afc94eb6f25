#pragma once

#include <string_view>
#include <vector>

// The ways of converting a signal's lines into samples: the portable one, and
// three that take several short plain lines at once with the processor's
// vector instructions. All give the same samples, bit for bit: parse_sample's.
enum class Sample_kernel { scalar, sse2, avx2, avx512 };

// The kernels this processor runs, from the plainest to the fastest.
std::vector<Sample_kernel> supported_kernels();

// "scalar", "sse2", "avx2" or "avx512".
const char* kernel_name(Sample_kernel kernel);

// The fastest kernel this processor runs: the program's choice.
Sample_kernel fastest_kernel();

// Appends to `signal` one sample for each line of `lines`, as parse_sample
// converts the line without its break. `lines` ends with a line break, or
// with the file's last line where that has none. Nothing outside `lines` is
// read. `kernel` must be supported.
void append_samples(std::string_view lines, std::vector<float>& signal, Sample_kernel kernel);
