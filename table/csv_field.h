#pragma once

#include <string>
#include <string_view>

// Appends `text` to `out` as one field of a CSV line, in double quotes (each
// quote doubled) where it holds a comma, a quote or a line break, as RFC 4180
// writes fields.
void append_csv_field(std::string& out, std::string_view text);
