#include "measured_signal.h"

#include <string_view>

#include "line_reader.h"

namespace {

constexpr std::size_t block_size = 4096;

// The value of the line `line` where it is "KEY: value".
bool take_value(std::string_view line, std::string_view key, std::string& value)
{
    if (line.size() < key.size() + 2 || line.substr(0, key.size()) != key ||
        line.substr(key.size(), 2) != ": ") {
        return false;
    }
    value = std::string(line.substr(key.size() + 2));
    return true;
}

} // namespace

Measured_signal measured_signal(const std::string& folder)
{
    Measured_signal measured;
    const std::string path =
        folder.empty() || folder.back() == '/' ? folder + "description.txt" : folder + "/description.txt";
    // A folder without a description (made by the importer and the program)
    // has no signal to name: its columns stay empty.
    (void)read_lines(path.c_str(), block_size, [&measured](std::string_view line) {
        if (!take_value(line, "signal", measured.signal)) {
            (void)take_value(line, "unit", measured.unit);
        }
        return true;
    });
    return measured;
}
