// beat-amplitude with its sample kernel fixed when built (FORCED_KERNEL), so
// that the benchmark can time each kernel in the whole run. Not installed.
#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "run.h"
#include "sample_kernels.h"

int main()
{
    const Sample_kernel kernel = Sample_kernel::FORCED_KERNEL;
    const std::vector<Sample_kernel> kernels = supported_kernels();
    if (std::find(kernels.begin(), kernels.end(), kernel) == kernels.end()) {
        std::cerr << "beat-amplitude: this processor has no " << kernel_name(kernel) << " kernel\n";
        return 1;
    }
    std::string error_line;
    const int status = run(std::cout, error_line, kernel);
    std::cerr << error_line;
    return status;
}
