#pragma once

#include <string>
#include <string_view>
#include <vector>

// Appends one sample to `signal` for every line of the signal file `name`,
// converted as atof reads it and stored as the nearest single-precision
// value. Returns "" or "NAME: reason" for a file that cannot be opened or
// read.
std::string read_signal(const char* name, std::vector<float>& signal);

// The same for whole lines already read: `lines` ends with a line break, or
// with the file's last line where that has none.
void append_samples(std::string_view lines, std::vector<float>& signal);
