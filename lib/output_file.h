#pragma once

#include <string>
#include <string_view>

#include <sys/stat.h>

#include "system_calls.h"

// A file that a program writes whole or not at all: under a temporary name
// beside `name`, put in place only when whole, and removed (with the old
// file it replaced) when the Output_file goes, and by a stop signal
// (install_stop_cleanup). Standard output, a character device and a FIFO
// are written in place instead: there is nothing there to replace.
struct Output_file {
    std::string name; // empty for standard output
    std::string temporary;
    std::string old; // the old file's name while a pair is put in place without an exchange
    File_descriptor descriptor{-1};
    int fd = -1;           // where the bytes go: the descriptor's, or standard output's
    bool replaces = false; // whether it replaces a regular file, `replaced`
    struct stat replaced {};
    Output_file() = default;
    Output_file(const Output_file&) = delete;
    Output_file& operator=(const Output_file&) = delete;
    ~Output_file();
};

// Opens `file` to write `name`: standard output where `name` is empty or is
// standard output, the file itself where it is a character device or a
// FIFO, and otherwise a temporary file beside it. Throws File_error for a
// folder, and anything else that is not a regular file.
void open_output(Output_file& file, const std::string& name);

// Opens `file` to replace `name` whatever it is, under a temporary name
// beside it; throws File_error.
void open_replacement(Output_file& file, const std::string& name);

// Whether `a` and `b` name one file, or would once made; empty is standard
// output.
bool same_output(const std::string& a, const std::string& b);

// Whether `status`, a file's, is that of the file that `file` replaces.
bool replaces_file(const Output_file& file, const struct stat& status);

// Writes the whole of `bytes` to `file`; throws File_error.
void write_output(const Output_file& file, std::string_view bytes);

// Closes the file's own descriptor now, so that an error reported only on
// closing is its error; throws File_error.
void close_output(Output_file& file);

// Closes both files and puts them in place together (one not opened, or
// written in place, has nothing to put), with the stop signals held off
// meanwhile. Each new file is exchanged with the old one where the file
// system can; where it cannot, the old file waits under a temporary name of
// its own until the new pair stands. A first file put in place is taken
// back where the second fails. Throws File_error; where an old file cannot
// be put back, the message says where it is, and it is kept there.
void put_in_place(Output_file& first, Output_file& second);
