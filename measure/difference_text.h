#pragma once

#include <cstddef>

// Room for the longest text of difference_text: "-1.17549e-38".
constexpr std::size_t difference_text_size = 16;

// Writes `difference` as beat-amplitude writes it, as a standard output
// stream writes a float under its default settings (printf's "%g": six
// significant digits), to `text`, which has room for difference_text_size
// characters; returns its length.
std::size_t difference_text(float difference, char* text);
