/*
 * Makes text fit for a message in one pass, byte by byte.
 */
#include "quoted.h"

std::string quoted(std::string_view text, std::size_t longest)
{
    std::string out = "'";
    for (const char c : text.substr(0, longest)) {
        if (c >= ' ' && c <= '~' && c != '\'' && c != '\\') {
            out += c;
        } else {
            // Unsigned first, as a negative char would give a wrong index; a tab becomes \x09.
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += "0123456789abcdef"[byte >> 4U];
            out += "0123456789abcdef"[byte & 0xfU];
        }
    }
    return out + (text.size() > longest ? "...'" : "'");
}
