/*
 * Builds the programs' messages and writes them to standard error, or to standard output for
 * --help and --version. The program name is shared state that begins error lines and the version,
 * so it is set before either is made. An error line is composed whole before it is written. What
 * describes a failed call reads errno, so it must run before another call can change it.
 */
#include "messages.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "system_calls.h"

namespace {

// Only the pointer is kept: the name must outlive every message.
const char* program_name = "";

} // namespace

void set_program_name(const char* name)
{
    program_name = name;
}

std::string error_line(std::string_view message)
{
    std::string line(program_name);
    return line.append(": ").append(message).append("\n");
}

void report_error(std::string_view message)
{
    write_error_line(error_line(message));
}

void exit_with_usage_error(std::string_view message)
{
    write_error_line(error_line(message) + "Try '" + program_name + " --help' for more information.\n");
    std::exit(2);
}

void exit_printing(std::string_view text)
{
    // Closed here, so that an error the system reports only on closing is
    // seen too.
    if (!write_all(STDOUT_FILENO, text) || ::close(STDOUT_FILENO) != 0) {
        // A failed write skips the close, so errno is still the write's own.
        report_error(errno_message("standard output"));
        std::exit(1);
    }
    std::exit(0);
}

std::string version_text()
{
    return std::string(program_name) + " " + BEAT_AMPLITUDE_VERSION + "\n";
}

File_error::File_error(const std::string& path_, const std::string& reason_)
    : std::runtime_error((path_.empty() ? "standard output" : path_) + ": " + reason_), path(path_),
      reason(reason_)
{
}

File_error errno_error(const std::string& path)
{
    return {path, std::strerror(errno)};
}

std::string errno_message(std::string_view name)
{
    // Taken before the string is built, since an allocation may change errno.
    const char* const reason = std::strerror(errno);
    std::string message(name);
    return message.append(": ").append(reason);
}

namespace {

void append_octal(std::string& out, unsigned char byte)
{
    out += '\\';
    // Three digits, the top one for two bits: byte 27 gives \033.
    out += static_cast<char>('0' + (byte >> 6U));
    out += static_cast<char>('0' + ((byte >> 3U) & 7U));
    out += static_cast<char>('0' + (byte & 7U));
}

} // namespace

std::string quoted(std::string_view text)
{
    constexpr std::size_t longest = 40;
    std::string out = "'";
    // The limit counts bytes before escaping, each of which may become four characters.
    for (const char c : text.substr(0, longest)) {
        if (c >= ' ' && c <= '~') {
            out += c;
        } else {
            append_octal(out, static_cast<unsigned char>(c));
        }
    }
    return out + (text.size() > longest ? "...'" : "'");
}

std::string shown_name(std::string_view name)
{
    return "'" + printable(name) + "'";
}

std::string printable(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Unsigned, so bytes from 128 up pass and UTF-8 names stay readable.
        if (byte < ' ' || byte == 0x7fU) {
            append_octal(out, byte);
        } else {
            out += c;
        }
    }
    return out;
}

std::string number_text(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void write_error_line(std::string_view line)
{
    static_cast<void>(write_all(STDERR_FILENO, line));
}

std::string refused_option_message(int refusal, int option, const char* word)
{
    // getopt_long leaves 0 for an unknown long option.
    const bool long_option = option == 0 || option >= 256;
    const std::string named = long_option ? quoted(word) : std::string("-") + static_cast<char>(option);
    if (refusal == ':') {
        return "option " + named + " needs an argument";
    }
    // A known long option gets here only when given an argument, as in --help=x.
    return option >= 256 ? "option " + named + " takes no argument" : "unknown option " + named;
}
