#pragma once

#include <string>

// The signal a record's report measured, and its unit, as the description
// beside it (description.txt, "key: value" lines, from beat-amplitude-measure
// -d) names them; empty where the folder holds none or names none.
struct Measured_signal {
    std::string signal;
    std::string unit;
};
Measured_signal measured_signal(const std::string& folder);
