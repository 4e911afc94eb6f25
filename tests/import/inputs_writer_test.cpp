// Writing the two files: putting the pair in place where a step fails, the
// files' modes, and the sample and seconds texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "float_bits.h"
#include "getline_reading.h"
#include "import_check.h"
#include "inputs_writer.h"
#include "program_run.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Where an old file cannot be put back, the folder holds the new file, or
// none where the new one could not be put in place either, beside the other
// file's old one: the message says so, with the reasons of both failures,
// and where the old file is now, which is kept there. The first file taken
// back in vain with the exchange, without it, and into a new folder, where
// there is no old file; and the first file's own old one put back in vain.
TEST(PutInPlace, AnOldFileThatCannotBePutBackIsNamedAndKept)
{
    const Temp_folder clean;
    lay_out_records(clean.path);
    ASSERT_EQ(import_in(clean.path, "-o new rec.hea").status, 0);
    const std::string new_signal = read_file(clean.path + "/new/100_extracted.dat");
    const std::string eio = reason(EIO);
    const struct {
        const char* knobs;
        std::string out;
        std::string said; // before ", and the old one is"
        bool placed;      // whether the new signal file stands
    } cases[] = {
        {"SHIM_FAIL_RENAME=2,3", "out",
         "out/100.qrs: " + eio + "; and out/100_extracted.dat: " + eio + ", so it is the new one", true},
        {"SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=6,8", "out",
         "out/100.qrs: " + eio + "; and out/100_extracted.dat: " + eio + ", so it is the new one", true},
        {"SHIM_FAIL_RENAME=4,5", "new",
         "new/100.qrs: " + eio + "; and new/100_extracted.dat: " + eio + ", so it is the new one", true},
        {"SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=3,4", "out",
         "out/100_extracted.dat: " + eio + "; and out/100_extracted.dat: " + eio + ", so it is missing",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.knobs);
        const Temp_folder dir;
        lay_out_records(dir.path);
        const Result result = import_in(dir.path, "-o " + c.out + " rec.hea", with_faults(c.knobs));
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        const std::string out = dir.path + "/" + c.out;
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        if (c.placed) {
            EXPECT_EQ(read_file(out + "/100_extracted.dat"), new_signal);
        }
        if (c.out == "new") {
            EXPECT_EQ(result.err, "beat-amplitude-import: " + c.said + "\n");
            EXPECT_EQ(names, std::vector<std::string>{"100_extracted.dat"});
            continue;
        }
        const std::string holder_start = "beat-amplitude-import: " + c.said + ", and the old one is out/";
        ASSERT_EQ(result.err.substr(0, holder_start.size()), holder_start);
        const std::string holder = result.err.substr(holder_start.size(), 25);
        EXPECT_EQ(holder.substr(0, 19), ".100_extracted.dat.");
        EXPECT_EQ(result.err, holder_start + holder + "\n");
        EXPECT_EQ(read_file((fs::path(out) / holder).string()), "0.5\n");
        EXPECT_EQ(read_file(out + "/100.qrs"), "1 N 0 0.000 0\n");
        std::vector<std::string> expected = {holder, "100.qrs"};
        if (c.placed) {
            expected.emplace_back("100_extracted.dat");
        }
        EXPECT_EQ(names, expected);
    }
}

// The new files take the mode that the umask leaves of 0666, as files made
// by the shell's > do.
TEST(PutInPlace, OutputsTakeTheModeTheUmaskLeaves)
{
    const struct {
        const char* umask;
        mode_t mode;
    } cases[] = {{"027", 0640}, {"002", 0664}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.umask);
        const Temp_folder dir;
        lay_out_records(dir.path);
        const Result result = import_in(dir.path, "-o out rec.hea", std::string("umask ") + c.umask + "; ");
        ASSERT_EQ(result.err, "");
        ASSERT_EQ(result.status, 0);
        for (const char* name : {"/out/100.qrs", "/out/100_extracted.dat"}) {
            struct stat status {};
            ASSERT_EQ(::stat((dir.path + name).c_str(), &status), 0);
            EXPECT_EQ(status.st_mode & 07777U, c.mode) << name;
        }
    }
}

// On a file system without Unix modes, which refuses to set one, the import
// goes on and makes the same files, which keep the mode it gives them.
TEST(PutInPlace, OnAFileSystemWithoutModesTheImportGoesOn)
{
    const Temp_folder clean;
    lay_out_records(clean.path);
    ASSERT_EQ(import_in(clean.path, "-o new rec.hea").status, 0);
    for (const char* refusal : {"EPERM", "ENOSYS"}) {
        SCOPED_TRACE(refusal);
        const Temp_folder dir;
        lay_out_records(dir.path);
        const Result result =
            import_in(dir.path, "-o out rec.hea", with_faults(std::string("SHIM_FAIL_FCHMOD=") + refusal));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 0);
        for (const char* name : {"/100.qrs", "/100_extracted.dat"}) {
            EXPECT_EQ(read_file(dir.path + "/out" + name), read_file(clean.path + "/new" + name)) << name;
        }
    }
}

// The shortest text that reads back: checked with strtod, as atof reads,
// over a spread of all floats and the edges.
TEST(SampleText, ShortestTextThatAtofReadsBackExactly)
{
    std::vector<float> values = {0.0F,
                                 -0.0F,
                                 1.0F,
                                 -0.125F,
                                 0.1F,
                                 FLT_MIN,
                                 -FLT_MIN,
                                 FLT_MAX,
                                 -FLT_MAX,
                                 FLT_TRUE_MIN,
                                 -FLT_TRUE_MIN,
                                 std::nextafter(FLT_MIN, 0.0F),
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    for (std::uint64_t bits = 0; bits < (1ULL << 32U); bits += 4099) {
        values.push_back(float_of_bits(static_cast<std::uint32_t>(bits)));
    }
    for (const float value : values) {
        char text[sample_text_size + 1];
        text[sample_text(value, text)] = '\0';
        ASSERT_TRUE(same_sample(strtod_sample(text), value)) << text;
        if (std::isnan(value)) {
            continue;
        }
        char shortest[64];
        *std::to_chars(shortest, shortest + sizeof shortest, value).ptr = '\0';
        if (float_bits(strtod_sample(shortest)) == float_bits(value)) {
            ASSERT_STREQ(text, shortest);
        }
    }
}

// std::to_chars's shortest text for these floats is 7.038531e-26, whose
// nearest double is the midpoint to the next float up, to which it rounds.
TEST(SampleText, TakesMoreDigitsWhereTheShortestRoundsTwiceToANeighbour)
{
    for (const std::uint32_t bits : {0x15ae43fdU, 0x95ae43fdU}) {
        const float value = float_of_bits(bits);
        char text[sample_text_size + 1];
        text[sample_text(value, text)] = '\0';
        EXPECT_STREQ(text, bits == 0x15ae43fdU ? "7.0385307e-26" : "-7.0385307e-26");
        EXPECT_EQ(float_bits(strtod_sample(text)), bits);
    }
}

// Each value's text is the one that checks every shortest text with strtod
// and takes a digit more until it reads back: over every float from 2^-8 to
// 2^-7, where resampled millivolts lie, and half a million random ones.
TEST(SampleText, AsCheckingEveryTextWithStrtodWrites)
{
    std::vector<std::uint32_t> all_bits;
    for (std::uint32_t bits = float_bits(0x1p-8F); bits <= float_bits(0x1p-7F); ++bits) {
        all_bits.push_back(bits);
    }
    std::mt19937 random(31);
    for (int i = 0; i < 500000; ++i) {
        all_bits.push_back(static_cast<std::uint32_t>(random()));
    }
    for (const std::uint32_t bits : all_bits) {
        const float value = float_of_bits(bits);
        char checked[64];
        char* end = std::to_chars(checked, checked + sizeof checked, value).ptr;
        for (int precision = 8; precision <= 9; ++precision) {
            *end = '\0';
            if (same_sample(strtod_sample(checked), value)) {
                break;
            }
            end =
                std::to_chars(checked, checked + sizeof checked, value, std::chars_format::general, precision)
                    .ptr;
        }
        *end = '\0';
        char text[sample_text_size + 1];
        text[sample_text(value, text)] = '\0';
        ASSERT_STREQ(text, checked) << bits;
    }
}

// A beat's time in seconds, written as to_chars writes it with three
// decimals: times of beats at the rates of records and annotation files, and
// ties, which round to even, and values near ties, each side of the largest
// the quick way takes, a sign, and what is not a number.
TEST(SecondsText, AsToCharsWritesItWithThreeDecimals)
{
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.0625,
                                  0.1875,
                                  2.5e-4,
                                  7.5e-4,
                                  1.0005,
                                  12345.6785,
                                  -1.5,
                                  DBL_MIN,
                                  DBL_TRUE_MIN,
                                  0x1p31,
                                  std::nextafter(0x1p31, 0.0),
                                  0x1p31 + 0.5,
                                  1e300,
                                  DBL_MAX,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (long long k = 0; k < 100000; ++k) {
        values.push_back(static_cast<double>(k) / 16); // ties from 0.0625 on
        const double tie = (static_cast<double>(k) * 1000 + 0.5) / 1000;
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 1e9));
    }
    // Near ties where a double's steps are coarse, and past the largest,
    // where its product by 1000 loses the thousandths, or their count
    // overflows.
    for (double whole = 1; whole < 1e19; whole *= 3) {
        double near = whole + 0.0005;
        for (int step = 0; step < 8; ++step) {
            near = std::nextafter(near, 0.0);
        }
        for (int step = 0; step < 16; ++step) {
            values.push_back(near);
            near = std::nextafter(near, 1e300);
        }
        values.push_back(whole + 0x1p-9);
        values.push_back(whole + 3 * 0x1p-9);
    }
    for (const double ticks : {360.0, 250.0, 128.0, 1000.0, 1e7, 359.9, 1.0 / 3}) {
        for (long long time = 0; time < 200000; ++time) {
            values.push_back(static_cast<double>(time) / ticks);
        }
        values.push_back(static_cast<double>(86400LL * 30 * 360) / ticks);
    }
    for (const double value : values) {
        char text[seconds_text_size + 1];
        text[seconds_text(value, text)] = '\0';
        char expected[seconds_text_size + 1];
        *std::to_chars(expected, expected + seconds_text_size, value, std::chars_format::fixed, 3).ptr = '\0';
        ASSERT_STREQ(text, expected) << std::hexfloat << value;
    }
}

} // namespace
