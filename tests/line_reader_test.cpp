#include "line_reader.h"
#include "signal_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

// The lines as std::getline gives them.
Lines getline_lines(const std::string& content)
{
    std::istringstream in(content);
    Lines lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

Lines read_all(const std::string& path, std::size_t block_size)
{
    Lines lines;
    const std::string error = read_lines(path.c_str(), block_size, [&](std::string_view line) {
        lines.emplace_back(line);
        return true;
    });
    EXPECT_EQ(error, "");
    return lines;
}

TEST(ReadLines, GivesTheLinesOfGetlineForAnyBlockSize)
{
    const std::string contents[] = {
        "", "a", "a\n", "a\nb", "a\nb\n", "\n", "\n\n\n", "ab\r\ncd\r\n", "x\n\ny",
        std::string("a\0b\n\0\n", 6), std::string(1000, 'z') + "\nshort\n" + std::string(3000, 'q'),
    };
    const Temp_folder folder;
    const std::string path = folder.path + "/lines";
    for (const std::string& content : contents) {
        write_file(path, content);
        for (const std::size_t block_size : {0U, 1U, 2U, 3U, 7U, 64U, 4096U}) {
            EXPECT_EQ(read_all(path, block_size), getline_lines(content))
                << "block size " << block_size << ", content \"" << content.substr(0, 40) << '"';
        }
    }
}

TEST(ReadLines, ReadsNoLineAfterTheCallerStops)
{
    const Temp_folder folder;
    const std::string path = folder.path + "/lines";
    write_file(path, "1\n2\n3\n4\n");
    Lines lines;
    const std::string error = read_lines(path.c_str(), 1, [&](std::string_view line) {
        lines.emplace_back(line);
        return lines.size() < 2;
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(lines, (Lines{"1", "2"}));
}

TEST(ReadLines, NamesTheFileAndTheReason)
{
    const Temp_folder folder;
    const auto error_of = [](const std::string& path) {
        return read_lines(path.c_str(), 16, [](std::string_view) { return true; });
    };
    EXPECT_EQ(error_of(folder.path + "/missing"), folder.path + "/missing: No such file or directory");
    EXPECT_EQ(error_of(folder.path), folder.path + ": Is a directory");
}

// Lines of every length from 0 to 30 bytes, so that the boundaries of the
// 1 MiB blocks fall in the middle of lines as well as on their ends.
TEST(ReadSignal, GivesOneSampleForEachLineAsAtofReadsIt)
{
    const char* forms[] = {"1.5", "-0.125", "", "abc", "2e-1", " 3", "+4", "0x10", "inf", "1.25\r",
                           "123456.789012345678", "-0.001"};
    std::string content;
    std::vector<std::string> lines;
    for (std::size_t i = 0; content.size() < 3 * 1024 * 1024; ++i) {
        std::string line = forms[i % std::size(forms)];
        line += std::string(i % 19, '7');
        lines.push_back(line);
        content += line + '\n';
    }
    lines.emplace_back("42");
    content += "42"; // and no final line break

    const Temp_folder folder;
    const std::string path = folder.path + "/100_extracted.dat";
    write_file(path, content);
    std::vector<float> signal;
    ASSERT_EQ(read_signal(path.c_str(), signal), "");
    ASSERT_EQ(signal.size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto expected = static_cast<float>(std::strtod(lines[i].c_str(), nullptr));
        ASSERT_EQ(std::memcmp(&signal[i], &expected, sizeof expected), 0) << "line " << i + 1 << ": " << lines[i];
    }
}

} // namespace
