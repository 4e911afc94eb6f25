#include "line_reader.h"
#include "signal_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "float_bits.h"
#include "getline_reading.h"
#include "kernel_names.h"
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
    EXPECT_EQ(error_of(folder.path + "/missing"), folder.path + "/missing: " + std::strerror(ENOENT));
    EXPECT_EQ(error_of(folder.path), folder.path + ": " + std::strerror(EISDIR));
}

// What the signal must hold: a sample for each line as getline gives them,
// converted with strtod and rounded to float.
std::vector<float> getline_strtod(const std::string& content)
{
    std::vector<float> samples;
    for (const std::string& line : getline_lines(content)) {
        samples.push_back(strtod_sample(line));
    }
    return samples;
}

// Lines of every length from 3 to 30 bytes, so that the boundaries of the
// 1 MiB blocks fall in the middle of lines as well as on their ends, and no
// final line break.
std::string three_megabytes_of_lines()
{
    const char* forms[] = {
        "1.5",    "-0.125", "",   "abc", "2e-1", " 3", "+4", "0x10", "inf", "1.25\r", "123456.789012345678",
        "-0.001", "7x",     "8e", "-"};
    std::string content;
    for (std::size_t i = 0; content.size() < std::size_t{3} * 1024 * 1024; ++i) {
        content += forms[i % std::size(forms)] + std::string(i % 19, '7') + '\n';
    }
    return content + "42";
}

class ReadSignal : public testing::TestWithParam<Sample_kernel> {};

TEST_P(ReadSignal, GivesOneSampleForEachLineAsAtofReadsIt)
{
    const std::string contents[] = {
        "",
        "\n",
        "1.5",
        "1.5\n-2\n\n0.25",
        "1.5\r\n-2\r\n\r\n",
        "1.5x\n2.5 3\n-\n.\n1e5\n0x1p1\n" + std::string("4\0"
                                                        "5\n\0"
                                                        "6\n",
                                                        7),
        std::string(5'000'000, '3') + "\n" + std::string(3'000'000, 'y') + "\n0." +
            std::string(2'000'000, '5'),
        three_megabytes_of_lines(),
    };
    const Temp_folder folder;
    const std::string path = folder.path + "/100_extracted.dat";
    for (const std::string& content : contents) {
        write_file(path, content);
        std::vector<float> signal;
        ASSERT_EQ(read_signal(path.c_str(), signal, GetParam()), "");
        const std::vector<float> expected = getline_strtod(content);
        ASSERT_EQ(signal.size(), expected.size()) << content.substr(0, 40);
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(float_bits(signal[i]), float_bits(expected[i]))
                << "line " << i + 1 << " of \"" << content.substr(0, 40) << "\": " << signal[i] << ", not "
                << expected[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ReadSignal, testing::ValuesIn(supported_kernels()),
                         testing::PrintToStringParamName());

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

    const Lines expected = getline_lines(read_file(path));
    const std::uint64_t before = read_calls();
    const Lines lines = read_all(path, std::size_t{64} * 1024);
    const std::uint64_t calls = read_calls() - before - 1; // less the read of /proc/self/io
    EXPECT_EQ(lines, expected);
    // The whole file in one block, if the kernel hands it over in one go,
    // and the read that finds its end.
    EXPECT_LE(calls, 4U) << lines.size() << " lines";
}

} // namespace
