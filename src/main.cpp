#include <iostream>
#include <new>

#include "run.h"

int main()
{
    try {
        return run(std::cout, std::cerr);
    } catch (const std::bad_alloc&) {
        // Inputs too large for memory end in a message, not an abort.
        std::cerr << "beat-amplitude: out of memory\n";
        return 1;
    }
}
