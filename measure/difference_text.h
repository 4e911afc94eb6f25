#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Room for the longest text of difference_text: "-1.17549e-38".
constexpr std::size_t difference_text_size = 16;

// Writes `difference` as beat-amplitude writes it, as a standard output
// stream writes a float under its default settings (printf's "%g": six
// significant digits), to `text`, which has room for difference_text_size
// characters; returns its length.
std::size_t difference_text(float difference, char* text);

// The texts of the differences written so far, by their bits: a record's
// differences take few distinct values (those of a 12-bit converter's codes
// less than 8192), so that nearly every one copies a text made before.
struct Difference_texts {
    struct Slot {
        std::uint32_t bits = 0;
        std::uint32_t size = 0; // 0: empty
        char text[difference_text_size] = {};
    };
    std::vector<Slot> slots = std::vector<Slot>(std::size_t{1} << 12U);
};

// Appends difference_text's text of `difference` to `out`.
void append_difference_text(Difference_texts& texts, float difference, std::string& out);
