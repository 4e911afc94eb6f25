#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "sample_kernels.h"

// gtest shows a kernel by its name, in test names and in messages.
inline void PrintTo(Sample_kernel kernel, std::ostream* os)
{
    *os << kernel_name(kernel);
}

inline std::string kernel_test_name(const testing::TestParamInfo<Sample_kernel>& info)
{
    return kernel_name(info.param);
}
