#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// "NAME: reason" for the failed system call that set errno.
inline std::string errno_message(const char* name)
{
    return std::string(name) + ": " + std::strerror(errno);
}

// Reads the file `name` in blocks of `block_size` bytes (grown for a longer
// line) and calls `on_lines` with chunks of whole lines, in order, until the
// file ends or `on_lines` returns false. Each chunk ends just after a line
// break, but for a last line without one. Returns "" or "NAME: reason" for a
// file that cannot be opened or read.
template <typename On_lines>
std::string read_line_chunks(const char* name, std::size_t block_size, On_lines&& on_lines)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno_message(name);
    }
    // A small file needs no whole block; one byte more than it holds lets the
    // end of the file show without growing the buffer.
    struct stat status {};
    const bool small = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                       static_cast<std::size_t>(status.st_size) < block_size;
    std::vector<char> buffer(small ? static_cast<std::size_t>(status.st_size) + 1
                                   : std::max<std::size_t>(block_size, 1));
    std::size_t kept = 0; // bytes of an unfinished line, at the buffer's start
    for (;;) {
        if (kept == buffer.size()) {
            buffer.resize(buffer.size() * 2);
        }
        const ssize_t count = ::read(fd, buffer.data() + kept, buffer.size() - kept);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            std::string error = errno_message(name);
            ::close(fd);
            return error;
        }
        if (count == 0) {
            break;
        }
        // Only the new bytes can hold the last line break: the kept ones have none.
        const std::size_t end = kept + static_cast<std::size_t>(count);
        const void* last_break = ::memrchr(buffer.data() + kept, '\n', end - kept);
        if (last_break == nullptr) {
            kept = end;
            continue;
        }
        const auto chunk = static_cast<std::size_t>(static_cast<const char*>(last_break) - buffer.data()) + 1;
        if (!on_lines(std::string_view(buffer.data(), chunk))) {
            ::close(fd);
            return {};
        }
        kept = end - chunk;
        std::memmove(buffer.data(), buffer.data() + chunk, kept);
    }
    ::close(fd);
    if (kept > 0) {
        on_lines(std::string_view(buffer.data(), kept));
    }
    return {};
}

// Calls `on_line` with each line of the file `name`, without its line break,
// until the file ends or `on_line` returns false; a last line without a line
// break is a line too. Otherwise as read_line_chunks.
template <typename On_line>
std::string read_lines(const char* name, std::size_t block_size, On_line&& on_line)
{
    return read_line_chunks(name, block_size, [&](std::string_view lines) {
        while (!lines.empty()) {
            const std::size_t line_end = std::min(lines.find('\n'), lines.size());
            if (!on_line(lines.substr(0, line_end))) {
                return false;
            }
            lines.remove_prefix(std::min(line_end + 1, lines.size()));
        }
        return true;
    });
}
