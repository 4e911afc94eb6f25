// The line splitter on any text and separator set: its tokens are non-empty,
// hold no separator, and joined in order give back the text less its
// separators; tokens already in the list stay in front.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "split.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte tells how many of the next bytes are separators.
    const std::size_t separator_count = std::min<std::size_t>(data[0] % 4, size - 1);
    const std::string delimiters(reinterpret_cast<const char*>(data) + 1, separator_count);
    const std::string text(reinterpret_cast<const char*>(data) + 1 + separator_count,
                           size - 1 - separator_count);

    std::vector<std::string> tokens{"kept"};
    split(text, delimiters, tokens);

    if (tokens.empty() || tokens.front() != "kept") {
        std::abort();
    }
    std::string joined;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i].empty() || tokens[i].find_first_of(delimiters) != std::string::npos) {
            std::abort();
        }
        joined += tokens[i];
    }
    std::string expected;
    for (const char c : text) {
        if (delimiters.find(c) == std::string::npos) {
            expected += c;
        }
    }
    if (joined != expected) {
        std::abort();
    }
    return 0;
}
