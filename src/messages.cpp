/*
 * Builds the pieces of error messages, making untrusted bytes printable and numbers exact, and
 * writes finished lines to standard error.
 */
#include "messages.h"

#include <cerrno>
#include <charconv>
#include <cstring>

#include <unistd.h>

#include "system_calls.h"

std::string errno_message(std::string_view name)
{
    // Read first, since building the string may allocate and change errno.
    const char* const reason = std::strerror(errno);
    std::string message(name);
    return message.append(": ").append(reason);
}

std::string quoted(std::string_view text)
{
    constexpr std::size_t longest = 40;
    std::string out = "'";
    for (const char c : text.substr(0, longest)) {
        if (c >= ' ' && c <= '~') {
            out += c;
        } else {
            // Unsigned, so that bytes from 0x80 up give indexes 0 to 15: 0xe9 becomes \xe9.
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += "0123456789abcdef"[byte >> 4U];
            out += "0123456789abcdef"[byte & 0xfU];
        }
    }
    return out + (text.size() > longest ? "...'" : "'");
}

std::string number_text(double value)
{
    // The shortest round-trip form of a double takes at most 24 characters, so it fits.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void write_error_line(std::string_view line)
{
    static_cast<void>(write_all(STDERR_FILENO, line));
}
