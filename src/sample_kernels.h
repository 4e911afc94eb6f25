#pragma once

#include <string_view>
#include <vector>

// A way of converting a signal's lines into samples: the portable one, or one
// that takes several short plain lines at once with the processor's vector
// instructions. All give the same samples, bit for bit: parse_sample's.
struct Sample_kernel {
    const char* name; // "scalar", "sse2", "avx2" or "avx512"
    // Whether this processor has the kernel's instructions.
    bool (*runs_here)();
    // Appends to `signal` one sample for each line of `lines`, as
    // parse_sample converts the line without its break. `lines` ends with a
    // line break, or with the file's last line where that has none. Nothing
    // outside `lines` is read.
    void (*append_samples)(std::string_view lines, std::vector<float>& signal);
};

// The kernels this processor runs, from the plainest to the fastest.
std::vector<Sample_kernel> supported_kernels();

// The fastest kernel this processor runs: the program's choice.
Sample_kernel fastest_kernel();

// The kernel called `name` where this processor runs it, or none: how the
// benchmark forces one.
const Sample_kernel* supported_kernel(std::string_view name);

// kernel.append_samples(lines, signal); `kernel` must be supported.
void append_samples(std::string_view lines, std::vector<float>& signal, const Sample_kernel& kernel);
