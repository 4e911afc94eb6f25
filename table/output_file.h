#pragma once

#include <string>
#include <string_view>

#include "system_calls.h"

// A file that the run writes: standard output, or a file `name` written under
// a temporary name beside it and renamed into place only when whole. The
// temporary file is removed when the Output_file goes without being put in
// place, and by a stop signal (install_stop_cleanup).
struct Output_file {
    std::string name; // empty for standard output
    std::string temporary;
    File_descriptor descriptor{-1}; // the temporary file's; none for standard output
    std::string buffer;
    Output_file() = default;
    Output_file(const Output_file&) = delete;
    Output_file& operator=(const Output_file&) = delete;
    ~Output_file();
};

// How messages name a folder or file given by a user or a list: in single
// quotes, with control bytes written as \ooo.
std::string shown_name(std::string_view name);

// Opens `file` as `name`, or as standard output for an empty name. Returns
// "" or the error, "'NAME': reason".
std::string open_output(Output_file& file, const std::string& name);

// Adds `bytes` to `file`, written in large pieces. Returns "" or the error.
std::string write_output(Output_file& file, std::string_view bytes);

// Writes what is left of each file and puts it in place, the first and, if
// that went well, the second, with the stop signals held off meanwhile.
// Returns "" or the error; a file not put in place is removed when it goes.
std::string finish_outputs(Output_file& first, Output_file& second);
