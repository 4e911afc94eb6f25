#pragma once

#include <string>

// What a command gave: its exit status (128 + the signal's number for one
// that a signal ended, as a shell says) and the whole of its stdout and
// stderr.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// `text` as one shell word, whatever bytes it holds: a path with spaces or
// quotes in it, say.
std::string shell_quoted(const std::string& text);

// Runs `command_line` with sh in the folder `dir`, its stdout and stderr
// kept in files outside `dir`; a redirection in the command line takes
// precedence.
Result run_in(const std::string& dir, const std::string& command_line);
