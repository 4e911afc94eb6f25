#include <cerrno>
#include <iostream>
#include <new>
#include <string>

#include <unistd.h>

#include "run.h"

namespace {

// One write for the whole line, so that runs in parallel that share stderr
// never interleave pieces of their lines.
void write_error_line(const char* line, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(STDERR_FILENO, line, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // stderr is gone: there is no one left to tell
        }
        line += written;
        size -= static_cast<std::size_t>(written);
    }
}

} // namespace

int main()
{
    std::string error_line;
    int status = 0;
    try {
        status = run(std::cout, error_line);
    } catch (const std::bad_alloc&) {
        // Inputs too large for memory end in a message, not an abort.
        constexpr const char out_of_memory[] = "beat-amplitude: out of memory\n";
        write_error_line(out_of_memory, sizeof out_of_memory - 1);
        return 1;
    }
    write_error_line(error_line.data(), error_line.size());
    return status;
}
