#pragma once

#include <ostream>

#include "sample_kernels.h"

// gtest shows a kernel by its name, in test names and in messages.
inline void PrintTo(const Sample_kernel& kernel, std::ostream* os)
{
    *os << kernel.name;
}
