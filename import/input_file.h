#pragma once

#include <cstdint>
#include <string>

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

// Whether `status` is that of a file opened by open_input_file during this
// import: an output in its place would destroy the record.
bool is_file_read(const struct stat& status);

// The whole of a file that is at most `limit` bytes long; throws
// Import_error otherwise.
std::string whole_file(const std::string& path, std::uint64_t limit);
