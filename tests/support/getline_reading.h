#pragma once

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "parse_number.h"

// The straightforward reading that the program must equal.

// The lines as std::getline gives them.
inline std::vector<std::string> getline_lines(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What a signal line must give: strtod's double, rounded to the nearest float.
inline float strtod_sample(const std::string& line)
{
    return nearest_float(std::strtod(line.c_str(), nullptr));
}
