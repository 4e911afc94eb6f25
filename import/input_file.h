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

// The same for `path`, a file of a record in `folder` (its beginning: "" or
// ending in '/'), opened beneath that folder so that no symbolic link leads
// it elsewhere: a link inside the folder that stays inside is followed where
// the system has openat2 (Linux 5.6), and refused where it has not. The
// folder itself may be reached through links.
Input_file open_record_file(const std::string& folder, const std::string& path);

// Whether `status` is that of a file opened by open_input_file during this
// import: an output in its place would destroy the record.
bool is_file_read(const struct stat& status);

// The whole of a file that is at most `limit` bytes long; throws
// Import_error otherwise.
std::string whole_file(const std::string& path, std::uint64_t limit);

// The same for a record's file, opened as open_record_file opens it.
std::string whole_record_file(const std::string& folder, const std::string& path, std::uint64_t limit);
