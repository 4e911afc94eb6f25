#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

// The programs' error lines, and their usage, --help and --version.

// The running program's name, which begins each of its error lines: its
// main sets it first.
void set_program_name(const char* name);

// "PROGRAM: message\n", one error line.
std::string error_line(std::string_view message);

// Writes error_line(message) to standard error in one write.
void report_error(std::string_view message);

// Ends the run on a usage error, as GNU tools do: "PROGRAM: message", then
// "Try 'PROGRAM --help' for more information.", on standard error, and
// status 2. The whole usage would scroll the error away.
[[noreturn]] void exit_with_usage_error(std::string_view message);

// Ends the run of --help or --version: `text` on standard output, written
// whole and the output closed, and status 0; where it cannot be (a full
// disk, a closed output), the error line of standard output's reason and
// status 1, as coreutils' tools do.
[[noreturn]] void exit_printing(std::string_view text);

// Why getopt_long turned down `word`, the command line's word it stopped at
// (argv[optind - 1]): with `refusal` ':', an option without its argument,
// and otherwise one unknown or given an argument it does not take; `option`
// is getopt_long's optopt. A short option is named by its letter, a long
// one (any of a value of 256 or more) as given. One rule for every tool.
std::string refused_option_message(int refusal, int option, const char* word);

// "PROGRAM VERSION\n", the project's version, for --version.
std::string version_text();

// An error about a file: its path (empty for standard output) and the
// reason, apart, so that each program shows the path in its own way.
// what() is "PATH: reason".
struct File_error : std::runtime_error {
    std::string path;
    std::string reason;
    File_error(const std::string& path_, const std::string& reason_);
};

// The File_error of the failed call on `path` that set errno.
File_error errno_error(const std::string& path);

// "NAME: reason", the system's reason for the failed call that set errno.
std::string errno_message(std::string_view name);

// "NAME:LINE: message", an error at line `line_number` (a whole number of
// any type) of the file `name`.
template <typename Line_number>
std::string line_message(std::string_view name, Line_number line_number, std::string_view message)
{
    std::string line(name);
    return line.append(":").append(std::to_string(line_number)).append(": ").append(message);
}

// `text` in single quotes, with bytes that are not printable ASCII written
// as \ooo (octal) and anything past 40 bytes left out, so that no byte of a
// file reaches the terminal raw.
std::string quoted(std::string_view text);

// How the table's messages name a folder or file given by a user or a
// list: in single quotes, with control bytes written as \ooo.
std::string shown_name(std::string_view name);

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
