#include <iostream>
#include <new>
#include <string>

#include "messages.h"
#include "run.h"
#include "sample_kernels.h"

int main()
{
    std::string error_line;
    int status = 0;
    try {
        status = run(std::cout, error_line, fastest_kernel());
    } catch (const std::bad_alloc&) {
        // Inputs too large for memory end in a message, not an abort.
        write_error_line("beat-amplitude: out of memory\n");
        return 1;
    }
    write_error_line(error_line);
    return status;
}
