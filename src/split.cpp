#include "split.h"

// The text and separators are the splitter's own copies, by the program's
// convention; a beat line is short, and the copy costs nothing beside it.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void split(std::string text, std::string delimiters, std::vector<std::string>& tokens)
{
    // The remainder is kept as a start position rather than a fresh copy, so
    // the time is linear in the length of the text.
    std::string::size_type start = 0;
    std::string::size_type p = text.find_first_of(delimiters, start);
    while (p != std::string::npos) {
        if (p > start) {
            tokens.push_back(text.substr(start, p - start));
        }
        start = p + 1;
        p = text.find_first_of(delimiters, start);
    }
    if (start < text.size()) {
        tokens.push_back(text.substr(start));
    }
}
