/*
 * Tests read_beat_list by writing a small 100.qrs into a temporary folder, reading it, and
 * comparing both the returned error and the beats delivered before it. The table of cases covers
 * splitting on spaces, line ends, the 32-bit limits and the wording of messages; a separate test
 * covers the limit on the number of lines.
 */
#include "beat_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "temp_folder.h"

namespace {

struct Beat_list_case {
    std::string name;
    std::string content;
    // Three entries a beat, so two beats are six entries. Beats read before a failing line are
    // expected here too.
    std::vector<std::int32_t> fields; // col0, col2, position of each beat
    std::string error;                // after the file's name
};

// GoogleTest finds this overload through the argument's namespace and prints the name in place of
// the object's raw bytes.
void PrintTo(const Beat_list_case& c, std::ostream* os)
{
    *os << c.name;
}

class ReadBeatList : public testing::TestWithParam<Beat_list_case> {};

TEST_P(ReadBeatList, TakesColumnsOneThreeAndFive)
{
    const Beat_list_case& c = GetParam();
    const Temp_folder folder;
    const std::string path = folder.path + "/100.qrs";
    write_file(path, c.content);
    std::vector<Listed_beat> beats_vector;
    const std::string error = read_beat_list(path.c_str(), beats_vector);
    // The temporary folder's path differs from run to run, so it is joined to the expected error
    // here. Success is "" with no path before it.
    EXPECT_EQ(error, c.error.empty() ? "" : path + c.error);
    std::vector<std::int32_t> fields;
    for (const Listed_beat& beat : beats_vector) {
        // With the beats laid end to end, one comparison checks their number, order and values.
        fields.insert(fields.end(), {beat.col0, beat.col2, beat.position});
    }
    EXPECT_EQ(fields, c.fields);
}

// Overflow is treated in two ways. A position one past the largest, 2147483648, is an error that
// quotes the digits as written, sign and zeros included; the first and third columns are clamped,
// so 99999999999 becomes 2147483647. The least value is written -2147483647 - 1 because 2147483648
// does not fit an int, and the braces would refuse the wider type's value where it is not a
// constant that fits. A tab does not separate columns, and a carriage return after the position is
// ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBeatList,
    testing::Values(
        Beat_list_case{"SpacedColumns", "  7   x   12  y   300  \n", {7, 12, 300}, ""},
        Beat_list_case{"SevenColumns", "1 2 3 4 5 6 7\n", {1, 3, 5}, ""},
        Beat_list_case{"LastLineWithoutBreak", "1 N 0 0.214 77\n2 N 0 1.0 360", {1, 0, 77, 2, 0, 360}, ""},
        Beat_list_case{"Crlf", "1 N 0 0.2 77\r\n", {1, 0, 77}, ""}, Beat_list_case{"Empty", "", {}, ""},
        Beat_list_case{"BlankLine",
                       "1 a 2 b 3\n\n1 a 2 b 3\n",
                       {1, 2, 3},
                       ":2: 0 columns, expected at least 5 separated by spaces"},
        Beat_list_case{
            "Tabs", "1\tN\t0\t0\t5\n", {}, ":1: 1 column, expected at least 5 separated by spaces"},
        Beat_list_case{
            "FourColumns", "1 2 3 4\n", {}, ":1: 4 columns, expected at least 5 separated by spaces"},
        Beat_list_case{"PositionsAt32BitBounds",
                       "1 N 0 0 2147483647\n2 N 0 0 -2147483648\n",
                       {1, 0, 2147483647, 2, 0, -2147483647 - 1},
                       ""},
        Beat_list_case{"PositionPast32Bits",
                       "1 N 0 0 5\n2 N 0 0 99999999999\n",
                       {1, 0, 5},
                       ":2: position 99999999999 is out of range"},
        Beat_list_case{
            "PositionJustPast32Bits", "1 N 0 0 2147483648\n", {}, ":1: position 2147483648 is out of range"},
        Beat_list_case{"NegativePositionPast32Bits",
                       "1 N 0 0 -2147483649\n",
                       {},
                       ":1: position -2147483649 is out of range"},
        Beat_list_case{"PositionAsWritten",
                       "1 N 0 0 -00004294967297x\r\n",
                       {},
                       ":1: position -00004294967297 is out of range"},
        Beat_list_case{"LeadingZerosFit", "1 N 0 0 00000000000000000000042\n", {1, 0, 42}, ""},
        Beat_list_case{"WideCarriedColumnsSaturate",
                       "99999999999 N -99999999999 0 5\n",
                       {2147483647, -2147483647 - 1, 5},
                       ""}),
    testing::PrintToStringParamName());

TEST(ReadBeatListLimit, ReadsTheFirstThousandLinesOnly)
{
    std::string content;
    for (int i = 0; i < 1200; ++i) {
        content += std::to_string(i) + " N 0 0 " + std::to_string(i * 300) + "\n";
    }
    content += "not a beat\n";
    const Temp_folder folder;
    const std::string path = folder.path + "/100.qrs";
    write_file(path, content);
    std::vector<Listed_beat> beats_vector;
    EXPECT_EQ(read_beat_list(path.c_str(), beats_vector), "");
    ASSERT_EQ(beats_vector.size(), 1000U);
    EXPECT_EQ(beats_vector.back().col0, 999);
    EXPECT_EQ(beats_vector.back().position, 999 * 300);
}

} // namespace
