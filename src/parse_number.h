#pragma once

#include <cstdint>
#include <string_view>

// The number of a beat list column as atoi reads it: leading white space, an
// optional sign and the decimal digits that follow; anything else ends the
// number, and no digits give 0. A NUL byte ends the text, as it ends a C
// string.
struct Column_number {
    std::string_view written; // the sign and digits read, as they stand
    std::int32_t value = 0;   // beyond the 32-bit range, the nearest bound
    bool in_range = true;     // whether the number fits in 32 bits
};
Column_number read_column_number(std::string_view text);

// read_column_number's value alone.
std::int32_t parse_column(std::string_view text);

// A signal line as atof reads it (leading white space, sign, decimal and
// hexadecimal forms, "inf", "nan", trailing junk ignored, no number is 0),
// stored as the single-precision value nearest to atof's double. A NUL byte
// ends the text. Nothing past the end of `text` is read.
float parse_sample(std::string_view text);

// The single-precision value nearest to `value` under IEEE rounding, so that
// finite values beyond float's range become FLT_MAX or infinity.
float nearest_float(double value);
