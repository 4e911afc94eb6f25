#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <sys/stat.h>

#include "system_calls.h"

// A regular file open for reading, closed when it goes.
struct Input_file : File_descriptor {
    std::uint64_t size = 0;
    Input_file(int fd_, std::uint64_t size_) : File_descriptor(fd_), size(size_) {}
};

// Opens `path`; throws Import_error with the system's reason, and for a
// folder or anything else that is not a regular file (a FIFO or a device is
// refused, not waited on).
Input_file open_input_file(const std::string& path);

// The same for `path`, a file of a record in `folder` (its beginning: "" or
// ending in '/'), opened beneath that folder so that no symbolic link leads
// it elsewhere: a link inside the folder that stays inside is followed where
// the system has openat2 (Linux 5.6), and refused where it has not. The
// folder itself may be reached through links.
Input_file open_record_file(const std::string& folder, const std::string& path);

// Reads `size` bytes of `file` from byte `offset` on into `bytes`; throws
// Import_error, naming `path` and the byte where the file ends, where it
// ends before them (it was cut while it was read).
void read_at(const Input_file& file, void* bytes, std::size_t size, std::uint64_t offset,
             const std::string& path);

// Whether `status` is that of a file opened by open_input_file during this
// import: an output in its place would destroy the record.
bool is_import_input(const struct stat& status);

// A text file read one line at a time, in memory bounded by the longest line
// it may hold.
struct Text_lines {
    Input_file file;
    std::string path;
    std::size_t longest; // of a line, without its line break
    std::string buffer;
    std::size_t begin = 0; // of the lines not yet given, in the buffer
    std::size_t end = 0;
    bool at_end = false;  // of the file
    long long number = 0; // of the last line given
};

// The lines of `file`, opened already; `path` names it in errors.
Text_lines text_lines(Input_file file, const std::string& path, std::size_t longest);

// The next line without its line break (the last one may have none), valid
// until the next call; none at the end. Throws Import_error, naming the
// line, for one longer than `longest`.
std::optional<std::string_view> next_line(Text_lines& lines);

// The whole of a record's file, opened as open_record_file opens it, that is
// at most `limit` bytes long; throws Import_error otherwise.
std::string whole_record_file(const std::string& folder, const std::string& path, std::uint64_t limit);
