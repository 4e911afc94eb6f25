#include "record.h"

#include <charconv>
#include <string_view>

#include "line_reader.h"

std::string system_error_message(const std::string& path)
{
    return errno_message(path.c_str());
}

std::string number_text(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string quoted(std::string_view text)
{
    constexpr std::size_t longest = 40;
    std::string out = "'";
    for (const char c : text.substr(0, longest)) {
        if (c >= ' ' && c <= '~') {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += "0123456789abcdef"[byte >> 4U];
            out += "0123456789abcdef"[byte & 0xfU];
        }
    }
    return out + (text.size() > longest ? "...'" : "'");
}
