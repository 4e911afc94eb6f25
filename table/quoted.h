#pragma once

#include <string>
#include <string_view>

// `text` in single quotes for a message, with each byte that is not
// printable ASCII, and each quote and backslash, written as \xNN, so that no
// byte of a folder's name or of a file reaches the terminal raw. Past
// `longest` bytes the rest is left out, shown as "...".
std::string quoted(std::string_view text, std::size_t longest = std::string_view::npos);
