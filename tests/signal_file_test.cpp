#include "signal_file.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "float_bits.h"
#include "getline_reading.h"
#include "kernel_names.h"
#include "temp_folder.h"

namespace {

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
// blocks in which the file is read (128 KiB) fall in the middle of lines as
// well as on their ends, and no final line break.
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

} // namespace
