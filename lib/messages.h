#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The pieces of the programs' error lines.

// "NAME: reason", the system's reason for the failed call that set errno.
std::string errno_message(std::string_view name);

// "NAME:LINE: message", an error at line `line_number` of the file `name`.
std::string line_message(std::string_view name, std::size_t line_number, std::string_view message);

// `text` in single quotes, with bytes that are not printable ASCII written
// as \ooo (octal) and anything past 40 bytes left out, so that no byte of a
// file reaches the terminal raw.
std::string quoted(std::string_view text);

// `text` with its control bytes (below 32, and 127) written as \ooo: a
// message whose names come from a record or a command line, made safe for
// a terminal.
std::string printable(std::string_view text);

// The shortest text that reads back as `value`: "360", "0.5".
std::string number_text(double value);

// Writes `line` to standard error in one write (more only if the system
// takes part of it), so that programs run in parallel that share stderr
// never interleave pieces of their lines. Where stderr is gone there is no
// one left to tell.
void write_error_line(std::string_view line);
