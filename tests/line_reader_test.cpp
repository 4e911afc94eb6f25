/*
 * Checks read_lines on files in a temporary folder and under /proc, with getline_lines giving the
 * expected split. Where whole files are compared, read_all collects the lines and expects an empty
 * error; the other tests pass their own callback, to stop early or to look at the error alone. The
 * last test measures cost by the process's read count, so no other read may come between its two
 * counts.
 */
#include "line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "getline_reading.h"
#include "temp_folder.h"

namespace {

using Lines = std::vector<std::string>;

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
        "",
        "a",
        "a\n",
        "a\nb",
        "a\nb\n",
        "\n",
        "\n\n\n",
        "ab\r\ncd\r\n",
        "x\n\ny",
        std::string("a\0b\n\0\n", 6),
        std::string(1000, 'z') + "\nshort\n" + std::string(3000, 'q'),
    };
    const Temp_folder folder;
    const std::string path = folder.path + "/lines";
    for (const std::string& content : contents) {
        write_file(path, content);
        // The contents run from 0 to 4007 bytes, so a block of 4096 holds each whole, while 64
        // cuts the lines of 1000 and 3000 bytes many times.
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
        // True after "1", when one line is held, and false after "2"; a stop asked for here still
        // gives an empty error.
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
    EXPECT_EQ(error_of(folder.path + "/missing"), folder.path + "/missing: " + std::strerror(ENOENT));
    EXPECT_EQ(error_of(folder.path), folder.path + ": " + std::strerror(EISDIR));
}

// Files under /proc report size 0 whatever they hold; /proc/self/io counts
// this process's read calls.
std::uint64_t read_calls()
{
    std::ifstream io("/proc/self/io");
    std::string field;
    std::uint64_t value = 0;
    while (io >> field >> value) {
        if (field == "syscr:") {
            return value;
        }
    }
    // Zero means that no count was found, and the test below skips on it.
    return 0;
}

TEST(ReadLines, ReadsAFileThatReportsSizeZeroInWholeBlocks)
{
    const std::string path = "/proc/self/mountinfo";
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || status.st_size != 0 || read_calls() == 0) {
        GTEST_SKIP() << "no " << path << " of size 0, or no read count in /proc/self/io";
    }
    EXPECT_EQ(read_size(status, 1024), 1024U);

    // Read before the first count, so that these reads stay out of the difference.
    const Lines expected = getline_lines(read_file(path));
    const std::uint64_t before = read_calls();
    const Lines lines = read_all(path, std::size_t{64} * 1024);
    // The first count does not yet include its own read: if it gives 10, that read makes 11, three
    // reads by read_all make 14, and 14 - 10 - 1 is 3.
    const std::uint64_t calls = read_calls() - before - 1; // less the read of /proc/self/io
    EXPECT_EQ(lines, expected);
    // The whole file in one block, if the kernel hands it over in one go,
    // and the read that finds its end.
    EXPECT_LE(calls, 4U) << lines.size() << " lines";
}

} // namespace
