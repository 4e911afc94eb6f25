// beat-amplitude with its sample kernel forced: `beat-amplitude-forced
// KERNEL`, one of the names this processor supports, so that the benchmark
// can time each kernel in the whole run. Not installed.
#include <iostream>
#include <string>

#include "run.h"
#include "sample_kernels.h"

int main(int argc, char** argv)
{
    const Sample_kernel* const kernel = argc == 2 ? supported_kernel(argv[1]) : nullptr;
    if (kernel == nullptr) {
        std::cerr << "usage: beat-amplitude-forced KERNEL (this processor's:";
        for (const Sample_kernel& supported : supported_kernels()) {
            std::cerr << ' ' << supported.name;
        }
        std::cerr << ")\n";
        return 2;
    }
    std::string error_line;
    const int status = run(std::cout, error_line, *kernel);
    std::cerr << error_line;
    return status;
}
