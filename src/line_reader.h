#pragma once

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// "NAME: reason" for the failed system call that set errno.
inline std::string system_error(const char* name)
{
    return std::string(name) + ": " + std::strerror(errno);
}

// Calls `on_line` with each line of the file `name`, without its line end,
// until the file ends or `on_line` returns false. A last line without a line
// break is a line too. The file is read in blocks of `block_size` bytes
// (grown for a longer line) rather than line by line, which is what makes a
// long signal cheap to read. Returns "" or "NAME: reason" for a file that
// cannot be opened or read.
template <typename On_line>
std::string read_lines(const char* name, std::size_t block_size, On_line&& on_line)
{
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return system_error(name);
    }
    std::vector<char> buffer(block_size > 0 ? block_size : 1);
    std::size_t begin = 0;   // start of the line not yet delivered
    std::size_t scanned = 0; // bytes before it that hold no line end
    std::size_t end = 0;     // end of the bytes read
    for (;;) {
        if (begin > 0) { // keep the unfinished line at the start of the buffer
            std::memmove(buffer.data(), buffer.data() + begin, end - begin);
            end -= begin;
            scanned -= begin;
            begin = 0;
        }
        if (end == buffer.size()) {
            buffer.resize(buffer.size() * 2);
        }
        const ssize_t count = ::read(fd, buffer.data() + end, buffer.size() - end);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            std::string error = system_error(name);
            ::close(fd);
            return error;
        }
        if (count == 0) {
            break;
        }
        end += static_cast<std::size_t>(count);
        const char* const data = buffer.data();
        while (const void* found = std::memchr(data + scanned, '\n', end - scanned)) {
            const auto line_end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
            if (!on_line(std::string_view(data + begin, line_end - begin))) {
                ::close(fd);
                return {};
            }
            begin = line_end + 1;
            scanned = begin;
        }
        scanned = end;
    }
    ::close(fd);
    if (end > begin) {
        on_line(std::string_view(buffer.data() + begin, end - begin));
    }
    return {};
}
