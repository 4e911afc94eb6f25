#pragma once

#include <string>
#include <vector>

// Signal lines that have tripped number readers: the plain form and its
// edges, many digits, exponents, what only strtod reads, junk, NUL bytes, the
// vector kernels' window edges and long lines. A few hold a line break.
std::vector<std::string> tricky_sample_forms();
