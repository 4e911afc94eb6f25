#pragma once

#include <string>
#include <vector>

// Appends to `tokens` the pieces of `text` between the characters of
// `delimiters`, in order, dropping empty pieces. `tokens` is not cleared.
void split(std::string text, std::string delimiters, std::vector<std::string>& tokens);
