#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "page_memory.h"
#include "system_calls.h"

// How many bytes to ask of a file at a time, given its status: `block_size`,
// but for a small regular file, which needs no whole block: one byte more
// than it holds lets its end show in the same buffer. A file that reports
// size 0 (under /proc, on some special file systems) may hold anything, and
// gets the whole block.
inline std::size_t read_size(const struct stat& status, std::size_t block_size)
{
    const bool small = S_ISREG(status.st_mode) && status.st_size > 0 &&
                       static_cast<std::size_t>(status.st_size) < block_size;
    return small ? static_cast<std::size_t>(status.st_size) + 1 : std::max<std::size_t>(block_size, 1);
}

// Reads the file `name` in blocks of `block_size` bytes (grown for a longer
// line) and calls `on_lines` with chunks of whole lines, in order, until the
// file ends or `on_lines` returns false. Each chunk ends just after a line
// break, but for a last line without one. Returns 0, or the errno of a file
// that cannot be opened or read, so that the caller names it its own way.
template <typename On_lines>
int read_line_chunks_errno(const char* name, std::size_t block_size, On_lines&& on_lines)
{
    const File_descriptor file(::open(name, O_RDONLY | O_CLOEXEC));
    if (file.fd < 0) {
        return errno;
    }
    struct stat status {};
    const std::size_t wanted =
        ::fstat(file.fd, &status) == 0 ? read_size(status, block_size) : std::max<std::size_t>(block_size, 1);
    const std::size_t page = page_size();
    const auto whole_pages = [page](std::size_t bytes) { return (bytes + page - 1) / page * page; };
    // The bytes of an unfinished line wait just before the next read, which
    // so starts on a page boundary; the first page is room for them.
    std::size_t capacity = page + whole_pages(wanted);
    Page_memory buffer = page_memory(capacity);
    std::size_t begin = 0; // the unfinished line is [begin, end)
    std::size_t end = 0;
    for (;;) {
        const std::size_t kept = end - begin;
        const std::size_t at = whole_pages(kept);
        if (at + wanted > capacity) {
            // A long line: room for it and a whole read more.
            const std::size_t larger = std::max(2 * capacity, at + whole_pages(wanted));
            Page_memory grown = page_memory(larger);
            std::memcpy(grown.get() + at - kept, buffer.get() + begin, kept);
            buffer = std::move(grown);
            capacity = larger;
        } else if (begin != at - kept) {
            std::memmove(buffer.get() + at - kept, buffer.get() + begin, kept);
        }
        begin = at - kept;
        end = at;
        const ssize_t count =
            retry_interrupted([&] { return ::read(file.fd, buffer.get() + at, capacity - at); });
        if (count < 0) {
            return errno;
        }
        if (count == 0) {
            break;
        }
        end = at + static_cast<std::size_t>(count);
        // Only the new bytes can hold the last line break: the kept ones have none.
        const void* const last_break = ::memrchr(buffer.get() + at, '\n', end - at);
        if (last_break == nullptr) {
            continue;
        }
        const auto chunk_end =
            static_cast<std::size_t>(static_cast<const char*>(last_break) - buffer.get()) + 1;
        if (!on_lines(std::string_view(buffer.get() + begin, chunk_end - begin))) {
            return 0;
        }
        begin = chunk_end;
    }
    if (end > begin) {
        on_lines(std::string_view(buffer.get() + begin, end - begin));
    }
    return 0;
}

// The same, returning "" or "NAME: reason".
template <typename On_lines>
std::string read_line_chunks(const char* name, std::size_t block_size, On_lines&& on_lines)
{
    const int error = read_line_chunks_errno(name, block_size, on_lines);
    return error == 0 ? std::string() : std::string(name) + ": " + std::strerror(error);
}

// Calls `on_line` with each line of the file `name`, without its line break,
// until the file ends or `on_line` returns false; a last line without a line
// break is a line too. Otherwise as read_line_chunks_errno.
template <typename On_line> int read_lines_errno(const char* name, std::size_t block_size, On_line&& on_line)
{
    return read_line_chunks_errno(name, block_size, [&](std::string_view lines) {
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

// The same, returning "" or "NAME: reason".
template <typename On_line>
std::string read_lines(const char* name, std::size_t block_size, On_line&& on_line)
{
    const int error = read_lines_errno(name, block_size, on_line);
    return error == 0 ? std::string() : std::string(name) + ": " + std::strerror(error);
}
