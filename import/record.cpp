/*
 * Turns a caller's signal choice into an index and words the messages of import errors.
 * chosen_signal takes a number or a name, and on failure throws Import_error, listing the names
 * through quoted when a name was given.
 */
#include "record.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "line_reader.h"

std::string system_error_message(const std::string& path)
{
    return errno_message(path.c_str());
}

std::size_t chosen_signal(const Signal_choice& choice, const std::vector<std::string>& names,
                          const std::string& path)
{
    // An empty name means choice by number, counted from 1: of 2 signals, 2 gives index 1, while 0
    // and 3 throw.
    if (choice.name.empty()) {
        if (choice.number < 1 || static_cast<std::size_t>(choice.number) > names.size()) {
            throw Import_error(path + ": no signal " + std::to_string(choice.number) + "; the record has " +
                               std::to_string(names.size()));
        }
        return static_cast<std::size_t>(choice.number - 1);
    }
    // Duplicates are refused rather than the first taken, so the find below cannot miss.
    const auto matches = std::count(names.begin(), names.end(), choice.name);
    if (matches != 1) {
        std::string listed;
        for (const std::string& name : names) {
            listed += (listed.empty() ? "" : ", ") + quoted(name);
        }
        throw Import_error(
            path + ": " + (matches == 0 ? "no signal" : std::to_string(matches) + " signals") + " named " +
            quoted(choice.name) +
            (listed.empty() ? "; the record has none" : "; the record's signals are " + listed));
    }
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), choice.name) - names.begin());
}

std::string number_text(double value)
{
    // The shortest form that reads back as the same double fits in 24 characters; no terminator is
    // needed, as ptr marks the end.
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string quoted(std::string_view text)
{
    // Counts input bytes, before escaping: 40 unprintable ones become 160 characters.
    constexpr std::size_t longest = 40;
    std::string out = "'";
    for (const char c : text.substr(0, longest)) {
        if (c >= ' ' && c <= '~') {
            out += c;
        } else {
            // Unsigned, so that a byte above 0x7f indexes the digits within 0 to 15.
            const auto byte = static_cast<unsigned char>(c);
            out += "\\x";
            out += "0123456789abcdef"[byte >> 4U];
            out += "0123456789abcdef"[byte & 0xfU];
        }
    }
    return out + (text.size() > longest ? "...'" : "'");
}
