#pragma once

#include <cerrno>
#include <string_view>

#include <unistd.h>

// Writes `line` to standard error in one write (more only if the system
// takes part of it), so that programs run in parallel that share stderr
// never interleave pieces of their lines.
inline void write_error_line(std::string_view line)
{
    while (!line.empty()) {
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return; // stderr is gone: there is no one left to tell
        }
        line.remove_prefix(static_cast<std::size_t>(written));
    }
}
