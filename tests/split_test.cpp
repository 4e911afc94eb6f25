/*
 * Runs split over texts and separator sets and compares the tokens it appends with those expected.
 * The table of cases goes through one parameterised test, where each case starts from an empty
 * list. The tests after it cover what the table cannot: a list that already holds a token, the
 * caller's own strings, and an input of over a megabyte.
 */
#include "split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Tokens = std::vector<std::string>;

struct Split_case {
    std::string name;
    std::string text;
    std::string delimiters;
    Tokens expected;
};

// GoogleTest finds this by argument-dependent lookup, and PrintToStringParamName makes the end of
// each test's name from what it prints. So a case's name must be unique and hold only letters,
// digits and underscores.
void PrintTo(const Split_case& c, std::ostream* os)
{
    *os << c.name;
}

class Split : public testing::TestWithParam<Split_case> {};

TEST_P(Split, GivesTheNonEmptyPiecesBetweenSeparators)
{
    const Split_case& c = GetParam();
    Tokens tokens;
    split(c.text, c.delimiters, tokens);
    EXPECT_EQ(tokens, c.expected);
}

// The cases with a NUL pass a length, since a string made from the bare literal would end at the
// NUL. The literal "\xff" stands apart from "a" because a hex escape would take the a as one more
// digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, Split,
    testing::Values(
        Split_case{"TwoWords", "a b", " ", {"a", "b"}},
        Split_case{"SpacesAroundAndBetween", "  a   b ", " ", {"a", "b"}},
        Split_case{"NoSeparator", "abc", " ", {"abc"}}, Split_case{"Empty", "", " ", {}},
        Split_case{"OnlySeparators", "   ", " ", {}}, Split_case{"TabIsNotASeparator", "a\tb", " ", {"a\tb"}},
        Split_case{"TwoSeparators", "a,b;;c", ",;", {"a", "b", "c"}},
        Split_case{"SeparatorOrderAndRepeats", "a,b;;c", ";,;", {"a", "b", "c"}},
        Split_case{"NoSeparators", "a b", "", {"a b"}}, Split_case{"EmptyWithNoSeparators", "", "", {}},
        Split_case{"NulInsideAToken", std::string("a\0b c", 5), " ", {std::string("a\0b", 3), "c"}},
        Split_case{"NulAsTheSeparator", std::string("a\0b", 3), std::string("\0", 1), {"a", "b"}},
        Split_case{"EightBitSeparator",
                   "\xff"
                   "a\xff",
                   "\xff",
                   {"a"}},
        Split_case{"NoCaseFolding", "Aa", "a", {"A"}},
        Split_case{"SevenColumns", "1 2 3 4 5 6 7", " ", {"1", "2", "3", "4", "5", "6", "7"}}),
    testing::PrintToStringParamName());

TEST(SplitList, KeepsWhatTheListHeld)
{
    Tokens tokens{"x"};
    split("a b", " ", tokens);
    // The extra parentheses keep the macro from taking the commas in the braces as its own.
    EXPECT_EQ(tokens, (Tokens{"x", "a", "b"}));
}

// The caller's strings are its own: a splitter that cut them as it went
// (taking them by reference to save a copy) would leave them short.
TEST(SplitList, LeavesTheCallersStringsAlone)
{
    std::string text = " a b ";
    std::string delimiters = " ";
    Tokens tokens;
    split(text, delimiters, tokens);
    EXPECT_EQ(text, " a b ");
    EXPECT_EQ(delimiters, " ");
    EXPECT_EQ(tokens, (Tokens{"a", "b"}));
}

// A splitter that copied the remainder after every token would take minutes
// here; this one is linear.
TEST(SplitList, CutsAMegabyteOfShortColumns)
{
    std::string text;
    for (int i = 0; i < 500000; ++i) {
        // Every other piece has two spaces after it, so an empty piece wrongly kept would raise
        // the count above 500000.
        text += i % 2 == 0 ? "7 " : "x  ";
    }
    Tokens tokens;
    split(text, " ", tokens);
    ASSERT_EQ(tokens.size(), 500000U);
    EXPECT_EQ(tokens.front(), "7");
    EXPECT_EQ(tokens.back(), "x");
}

} // namespace
