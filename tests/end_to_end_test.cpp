// Runs the built program in a fresh folder on small files made for each case
// and checks its whole stdout, its exit status and its whole stderr.
// BEAT_AMPLITUDE_WRAPPER, when set, is put before the program's path on the
// command line (a memory checker, for instance).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "address_sanitizer.h"
#include "program_run.h"
#include "system_calls.h"
#include "temp_folder.h"

namespace {

// What stands at an input's path before the run: a file with `content`, nothing at all, or a
// folder. `content` counts for a file alone.
struct Input {
    enum Kind { file, missing, folder } kind = file;
    std::string content;
};

Input file(std::string content)
{
    return {Input::file, std::move(content)};
}

const Input missing{Input::missing, ""};
const Input folder{Input::folder, ""};

// One run and all that it must produce. The tables fill the members by position, so their order
// matters; those after `out` have defaults, and a case that sets a late one writes {} for the
// strings it skips.
struct Case {
    std::string name;
    Input beats;
    Input signal;
    std::string out; // the whole of stdout
    int status = 0;
    std::string err = {};      // the whole of stderr
    std::string redirect = {}; // where stdout goes, if not to `out`, and any other redirection
    std::string args = {};
    std::string before = {}; // run first in the same shell: a limit, say
};

// The redirection of stdout to a pipe whose reader is gone before the
// program starts, so that its first write meets none.
const std::string pipe_without_reader = "a pipe without a reader";

// The program's error line: "beat-amplitude: " and `message`.
std::string error_line(const std::string& message)
{
    return "beat-amplitude: " + message + "\n";
}

// The same for a failed system call, with the system's own reason.
std::string error_line(const std::string& name, int error_number)
{
    return error_line(name + ": " + std::strerror(error_number));
}

// The line for a missing input, which says where the two files come from.
std::string missing_line(const std::string& name)
{
    return error_line(
        name + ": " + std::strerror(ENOENT) +
        " (beat-amplitude reads 100.qrs and 100_extracted.dat in the current folder: run it in a "
        "record's folder, or make them there with beat-amplitude-import from an MIT or EDF+ record)");
}

// GoogleTest finds this by the argument's type, and PrintToStringParamName() makes the test's name
// of what it prints. A case's name must therefore be letters, digits and underscores, and unique
// in its table.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// A missing input leaves its path empty, so that opening it fails with ENOENT. A failed ASSERT_EQ
// marks the test as failed but returns from this function alone; the caller goes on.
void lay_out(const std::string& path, const Input& input)
{
    if (input.kind == Input::file) {
        write_file(path, input.content);
    } else if (input.kind == Input::folder) {
        ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    }
}

// The command line that runs `program`, after the wrapper if one is set.
std::string program_command(const std::string& program, const std::string& args = "",
                            const std::string& redirect = "")
{
    const char* wrapper = std::getenv("BEAT_AMPLITUDE_WRAPPER");
    return "exec " + std::string(wrapper != nullptr ? wrapper : "") + " " + shell_quoted(program) + " " +
           args + " " + redirect;
}

// Lays out both inputs under the names that the error lines cite, runs the program in their folder
// and compares the three results. The folder is made anew for each call, so no case sees another's
// files.
void check(const Case& c)
{
    const Temp_folder dir;
    lay_out(dir.path + "/100.qrs", c.beats);
    lay_out(dir.path + "/100_extracted.dat", c.signal);
    std::string redirect = c.redirect;
    // Declared outside the block below because the pipe's writing end must still be open when
    // run_in starts the shell, which inherits it under the same number.
    File_descriptor pipe_end(-1);
    // The text is a marker, compared by content and replaced before the command is built; the
    // shell never sees it. With the reading end closed before the run, the outcome does not depend
    // on how fast a reader would quit.
    if (c.redirect == pipe_without_reader) {
        int ends[2];
        ASSERT_EQ(::pipe(ends), 0);
        ::close(ends[0]);
        pipe_end.fd = ends[1];
        // Descriptor 5, say, gives ">&5".
        redirect = ">&" + std::to_string(pipe_end.fd);
        // At its default, as an ordinary shell has it, whatever started the tests.
        ASSERT_NE(std::signal(SIGPIPE, SIG_DFL), SIG_ERR);
    }
    // `before` is joined directly to the command, so it must end in a separator of its own, as
    // "ulimit -f 0 && " does.
    const Result result =
        run_in(dir.path, c.before + program_command(BEAT_AMPLITUDE_PROGRAM, c.args, redirect));
    // These are EXPECTs, so that a wrong status still shows the output and the error text that go
    // with it.
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
}

// A signal of `count` lines, "0" but where `lines` says otherwise.
std::string signal_of(std::size_t count, const std::map<std::size_t, std::string>& lines)
{
    std::string content;
    // Lines count from 0, as samples do: signal_of(38, {{16, "1.25"}, {37, "0.5"}}) is just long
    // enough for a beat at 0, whose late sample is 37. An entry at `count` or above is left out.
    for (std::size_t i = 0; i < count; ++i) {
        const auto found = lines.find(i);
        content += (found != lines.end() ? found->second : "0") + "\n";
    }
    return content;
}

// One well-formed beat line per position.
std::string beats_at(const std::vector<long long>& positions)
{
    // beats_at({0, 3}) gives "1 N 0 0.000 0" and "2 N 0 0.000 3". The position is the fifth
    // column; the time column stays 0.000 whatever the position.
    std::string content;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        content += std::to_string(i + 1) + " N 0 0.000 " + std::to_string(positions[i]) + "\n";
    }
    return content;
}

// Reserving first matters for the large inputs: 30 million times "1\n" is 60 MB, which would
// otherwise be copied again and again as the string grows.
std::string repeated(const std::string& piece, std::size_t times)
{
    std::string s;
    s.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        s += piece;
    }
    return s;
}

// Signal lines 0 to 20 are measured as early samples by the beats at -16 to
// 4, against late samples (21 to 41) of 0: each report line is one sample.
std::string early_samples(const std::vector<std::string>& lines)
{
    // Holds for at most 21 lines: a 22nd would land on sample 21, the late sample of the beat at
    // -16. The 42 lines of the signal end with sample 41, the late one of the beat at 4.
    std::map<std::size_t, std::string> at;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        at[i] = lines[i];
    }
    return signal_of(42, at);
}

// positions_from(-16, 21) gives -16 to 4, the beats that early_samples() is made for.
std::vector<long long> positions_from(long long first, std::size_t count)
{
    std::vector<long long> positions;
    for (std::size_t i = 0; i < count; ++i) {
        positions.push_back(first + static_cast<long long>(i));
    }
    return positions;
}

// 200 beats more than the report takes, so that its end at 1000 lines shows. This and the ramp
// below must stay above the table of cases, which copies them: globals of one source file are
// initialised in the order they are written.
const std::string ramp_1200_beats = [] {
    std::string content;
    for (int i = 0; i < 1200; ++i) {
        content += std::to_string(i) + " N 0 0 " + std::to_string(i) + "\n";
    }
    return content;
}();

// Sample i is i, so every beat of the ramp gives 16 - 37.
const std::string ramp_signal = [] {
    // The last of the 1200 beats, at 1199, has its late sample at 1236, so 1300 lines cover them
    // all.
    std::string content;
    for (int i = 0; i < 1300; ++i) {
        content += std::to_string(i) + "\n";
    }
    return content;
}();

// `line` comes without its line break, which is added here.
std::string lines_of(const std::string& line, std::size_t count)
{
    return repeated(line + "\n", count);
}

const Case cases[] = {
    {"EarlyMinusLate", file(beats_at({0})), file(signal_of(38, {{16, "1.25"}, {37, "0.5"}})), "0.75\n"},
    {"RisingSignalIsNegative", file(beats_at({300})), file(signal_of(338, {{316, "0.25"}, {337, "1.0"}})),
     "-0.75\n"},
    {"EqualSamplesGiveZero", file(beats_at({2})), file(signal_of(40, {{18, "3"}, {39, "3"}})), "0\n"},
    {"PositionMinus16IsMeasuredAtZeroAnd21", file(beats_at({-16})),
     file(signal_of(22, {{0, "5"}, {21, "2"}})), "3\n"},
    {"FirstThousandBeatsOfTwelveHundred", file(ramp_1200_beats), file(ramp_signal), lines_of("-21", 1000)},
    {"ExactlyAThousandLinesThenJunk", file(lines_of("1 N 0 0 0", 1000) + "\n\t\nshort\n"), file(ramp_signal),
     lines_of("-21", 1000)},
    {"ShortBeatListStopsAtItsEnd", file(beats_at({0, 1, 2})),
     file(signal_of(40, {{16, "1"}, {17, "2"}, {18, "3"}})), "1\n2\n3\n"},
    {"LastBeatLineWithoutLineBreak", file("1 N 0 0 0\n2 N 0 0 1"),
     file(signal_of(40, {{16, "1"}, {17, "2"}})), "1\n2\n"},
    {"EmptyBeatListGivesEmptyReport", file(""), file("1\n2\n"), ""},
    {"SpacedColumns", file("  7   x   12  y   -16  \n"), file(signal_of(22, {{0, "4"}})), "4\n"},
    {"ColumnsAfterTheFifthAreIgnored", file("1 2 3 4 -16 6 7\n"), file(signal_of(22, {{0, "4"}})), "4\n"},
    {"CrlfBeatList", file("1 N 0 0 -16\r\n2 N 0 0 -15\r\n"), file(signal_of(23, {{0, "4"}, {1, "5"}})),
     "4\n5\n"},
    {"ColumnsReadAsAtoi",
     file("1 N 0 0 -16abc\n1 N 0 0 +4\n1 N 0 0 N\n1 N 0 0 -0014\n" + std::string("1 N 0 0 \0-12\n", 13)),
     file(early_samples({"10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20",
                         "21", "22", "23", "24", "25", "26", "27", "28", "29", "30"})),
     "10\n30\n26\n12\n26\n"},
    {"SamplesReadAsAtof", file(beats_at(positions_from(-16, 21))),
     file(early_samples({"1.5",
                         "abc",
                         "",
                         "2e-1",
                         "  -3",
                         "+4",
                         "0x1p-2",
                         "-0",
                         ".5",
                         "5.",
                         "1e",
                         "7,5",
                         "6\r",
                         "1e39",
                         "-inf",
                         "nan",
                         "1.0000000596046448",
                         "123456.789",
                         "4.5e-3x",
                         "\t-.25e+1",
                         "0.1"})),
     "1.5\n0\n0\n0.2\n-3\n4\n0.25\n-0\n0.5\n5\n1\n7\n6\ninf\n-inf\nnan\n1\n123457\n0.0045\n-2.5\n0.1\n"},
    {"ReportFormatting", file(beats_at(positions_from(-16, 9))),
     file(early_samples(
         {"1234567", "100000", "1e6", "0.0001", "0.00001", "-1e-30", "3.4e38", "2.5e-45", "0.333333333"})),
     "1.23457e+06\n100000\n1e+06\n0.0001\n1e-05\n-1e-30\n3.4e+38\n2.8026e-45\n0.333333\n"},
    {"SignalWithoutFinalLineBreak", file(beats_at({-16})), file(signal_of(21, {{0, "1"}}) + "0.5"), "0.5\n"},
    {"ArgumentsAreIgnored",
     file(beats_at({0})),
     file(signal_of(38, {{16, "1.25"}, {37, "0.5"}})),
     "0.75\n",
     0,
     {},
     {},
     "--help -x 100.qrs"},

    {"StandardInputClosed",
     file(beats_at({0})),
     file(signal_of(38, {{16, "1.25"}, {37, "0.5"}})),
     "0.75\n",
     0,
     {},
     "<&-"},
    {"DifferenceIsAFloat", file(beats_at({-16})), file(signal_of(22, {{0, "1234565"}, {21, "-0.0001"}})),
     "1.23456e+06\n"},
    {"WidePositionsInOtherColumnsAreCarried", file("99999999999 N -99999999999 0 -16\n"),
     file(signal_of(22, {{0, "4"}})), "4\n"},
    {"LargestPositionIsInRange", file("1 N 0 0 2147483647\n"), file(signal_of(40, {})), "", 1,
     error_line("100.qrs:1: beat at position 2147483647 is measured at samples 2147483663 and 2147483684, "
                "outside the 40 samples of 100_extracted.dat")},

    {"BeatListMissing", missing, file("1\n"), "", 1, missing_line("100.qrs")},
    {"SignalMissing", file(beats_at({0})), missing, "", 1, missing_line("100_extracted.dat")},
    {"BothMissing", missing, missing, "", 1, missing_line("100.qrs")},
    // A record's name or --help as the argument is ignored too.
    {"RecordNameWhereNoRecordIs", missing, missing, "", 1, missing_line("100.qrs"), {}, "mitdb/100"},
    {"HelpWhereNoRecordIs", missing, missing, "", 1, missing_line("100.qrs"), {}, "--help"},
    {"BeatListIsAFolder", folder, file("1\n"), "", 1, error_line("100.qrs", EISDIR)},
    {"SignalIsAFolder", file(beats_at({0})), folder, "", 1, error_line("100_extracted.dat", EISDIR)},
    {"SignalIsAFolderWithNoBeats", file(""), folder, "", 1, error_line("100_extracted.dat", EISDIR)},
    {"BlankBeatLine", file(beats_at({0}) + "\n" + beats_at({1})), file(signal_of(60, {})), "", 1,
     error_line("100.qrs:2: 0 columns, expected at least 5 separated by spaces")},
    {"TabSeparatedBeatLine", file("1\tN\t0\t0\t5\n"), file(signal_of(60, {})), "", 1,
     error_line("100.qrs:1: 1 column, expected at least 5 separated by spaces")},
    {"FourColumns", file(beats_at({0, 1}) + "3 N 0 9\n"), file(signal_of(60, {})), "", 1,
     error_line("100.qrs:3: 4 columns, expected at least 5 separated by spaces")},
    {"BeatPastTheSignal", file(beats_at({0, 3})), file(signal_of(40, {})), "", 1,
     error_line("100.qrs:2: beat at position 3 is measured at samples 19 and 40, outside the 40 samples of "
                "100_extracted.dat")},
    {"LastSampleIsInside", file(beats_at({2})), file(signal_of(40, {{18, "1"}})), "1\n"},
    {"BeatBeforeTheSignal", file(beats_at({-17})), file(signal_of(40, {})), "", 1,
     error_line("100.qrs:1: beat at position -17 is measured at samples -1 and 20, outside the 40 samples of "
                "100_extracted.dat")},
    {"EmptySignal", file(beats_at({0})), file(""), "", 1,
     error_line("100.qrs:1: beat at position 0 is measured at samples 16 and 37, outside the 0 samples of "
                "100_extracted.dat")},
    {"EmptySignalAndNoBeats", file(""), file(""), ""},
    {"PositionPast32Bits", file(beats_at({0}) + "2 N 0 0 99999999999\n"), file(signal_of(40, {})), "", 1,
     error_line("100.qrs:2: position 99999999999 is out of range")},
    {"PositionJustPast32Bits", file("1 N 0 0 2147483648\n"), file(signal_of(40, {})), "", 1,
     error_line("100.qrs:1: position 2147483648 is out of range")},
    {"PositionPast32BitsAsWritten", file("1 N 0 0 +0004294967297abc\n"), file(signal_of(40, {})), "", 1,
     error_line("100.qrs:1: position +0004294967297 is out of range")},
    {"NegativePositionPast32Bits", file("1 N 0 0 -2147483649\n"), file(signal_of(40, {})), "", 1,
     error_line("100.qrs:1: position -2147483649 is out of range")},
    {"ErrorsComeBeforeAnyReportLine", file(beats_at({0, 0, 0, 100})), file(signal_of(40, {})), "", 1,
     error_line(
         "100.qrs:4: beat at position 100 is measured at samples 116 and 137, outside the 40 samples of "
         "100_extracted.dat")},
    {"StdoutOnAFullDisk", file(beats_at({0})), file(signal_of(38, {})), "", 1,
     error_line("standard output", ENOSPC), ">/dev/full"},
    {"StdoutClosed", file(beats_at({0})), file(signal_of(38, {})), "", 1,
     error_line("standard output", EBADF), ">&-"},
};

// Ended by the signal, as other filters are: `beat-amplitude | head -n 0`
// and a report past `ulimit -f`. Not under a memory checker, which reports
// the memory that a process ended by a signal leaves to the system.
const Case signal_cases[] = {
    {"ReaderOfThePipeGone", file(beats_at({0})), file(signal_of(38, {})), "", 128 + SIGPIPE, "",
     pipe_without_reader},
    {"ReportPastTheFileSizeLimit",
     file(beats_at({0})),
     file(signal_of(38, {})),
     "",
     128 + SIGXFSZ,
     "",
     {},
     {},
     "ulimit -f 0 && "},
};

class EndToEnd : public testing::TestWithParam<Case> {};

// One body serves both tables below; all that differs between runs is in the Case.
TEST_P(EndToEnd, Run)
{
    check(GetParam());
}

// Two instantiations, so that the cases ended by a signal can be left out by a filter on their
// prefix, Signals/, while the others still run under a memory checker.
INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(cases), testing::PrintToStringParamName());
INSTANTIATE_TEST_SUITE_P(Signals, EndToEnd, testing::ValuesIn(signal_cases),
                         testing::PrintToStringParamName());

// Inputs far larger than any real record's; made only when their test runs,
// and not for slow memory checkers.
struct Large_case {
    // The test's name is kept here, as the Case that `make` returns has an empty one and does not
    // exist yet when tests are named.
    const char* name;
    // A plain function pointer, to which a lambda without captures converts. A Case held here by
    // value would be built at start-up, even when tests are merely listed.
    Case (*make)();
};

void PrintTo(const Large_case& c, std::ostream* os)
{
    *os << c.name;
}

const Large_case large_cases[] = {
    {"SignalLinesOf50MB",
     [] {
         // Numbers of 50 million digits overflow to infinity with their sign, and the x after the
         // second ends it. The two long lines and 21 zeros make samples 0 to 22, and 22 is the
         // late sample of the beat at -15.
         return Case{"", file(beats_at({-16, -15})),
                     file("1" + std::string(50'000'000, '1') + "\n-" + std::string(50'000'000, '7') + "x\n" +
                          signal_of(21, {})),
                     "inf\n-inf\n"};
     }},
    {"JunkSignalLineOf50MB",
     [] {
         return Case{"", file(beats_at({-16})),
                     file(std::string(50'000'000, 'x') + "\n" + signal_of(21, {{20, "1"}})), "-1\n"};
     }},
    {"TenMillionEmptyLines",
     [] {
         // Ten million line breaks are ten million samples of 0. The second beat's late sample is
         // 9,999,962 + 37 = 9,999,999, the last there is.
         return Case{"", file(beats_at({0, 9'999'962})), file(std::string(10'000'000, '\n')), "0\n0\n"};
     }},
    {"TenMillionEmptyLinesAndABeatPastThem",
     [] {
         // One position further than the case before, so that the late sample is 10,000,000, the
         // first one past the end.
         return Case{
             "",
             file(beats_at({9'999'963})),
             file(std::string(10'000'000, '\n')),
             "",
             1,
             error_line("100.qrs:1: beat at position 9999963 is measured at samples 9999979 and 10000000, "
                        "outside the 10000000 samples of 100_extracted.dat")};
     }},
    {"ThousandLinesOf100000Columns",
     [] {
         // Five columns and 99,995 more make 100,000 a line, about 200 KB, and 1000 such lines
         // about 200 MB.
         return Case{"", file(lines_of("1 N 0 0 -16 " + repeated("x ", 99'995), 1000)),
                     file(signal_of(22, {{0, "2.5"}})), lines_of("2.5", 1000)};
     }},
};

// A fixture of its own, so that a filter on its name leaves the large inputs out.
class LargeInputs : public testing::TestWithParam<Large_case> {};

TEST_P(LargeInputs, Run)
{
    // The input is built here, inside the running test, and freed when check() returns.
    check(GetParam().make());
}

INSTANTIATE_TEST_SUITE_P(Cases, LargeInputs, testing::ValuesIn(large_cases),
                         testing::PrintToStringParamName());

// The example record, against the straightforward getline + atof reading.
TEST(ExampleRecord, ReportMatchesTheStraightforwardReading)
{
    const Temp_folder dir;
    for (const char* name : {"/100.qrs", "/100_extracted.dat"}) {
        // Copied, so that both programs run in a temporary folder and not in the example's own.
        write_file(dir.path + name, read_file(std::string(EXAMPLE_DIR) + name));
    }
    const Result result = run_in(dir.path, program_command(BEAT_AMPLITUDE_PROGRAM));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    std::size_t lines = 0;
    for (const char c : result.out) {
        lines += c == '\n' ? 1 : 0;
    }
    // Without this count, two programs that both printed nothing would pass the comparison below.
    EXPECT_EQ(lines, 1000U);
    // The same folder and the same command line but for the program, so that the two reports can
    // be compared byte for byte.
    const Result reference = run_in(dir.path, program_command(STRAIGHTFORWARD_PROGRAM));
    EXPECT_EQ(reference.status, 0);
    EXPECT_EQ(result.out, reference.out);
}

// A record whose beat lies past its signal, for the tests of error lines.
const std::string broken_record_error = error_line(
    "100.qrs:1: beat at position 5000 is measured at samples 5016 and 5037, outside the 38 samples of "
    "100_extracted.dat");

// The position and the 38 lines must agree with the text of broken_record_error: 5000 + 16 and
// 5000 + 37 are the samples it names.
void lay_out_broken_record(const std::string& dir)
{
    write_file(dir + "/100.qrs", beats_at({5000}));
    write_file(dir + "/100_extracted.dat", signal_of(38, {}));
}

// Runs that share stderr, as runs over many records in parallel do, must
// never interleave pieces of their lines: each line leaves in one write.
TEST(ErrorLine, LeavesInOneWrite)
{
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    const Temp_folder dir;
    lay_out_broken_record(dir.path);
    // LeakSanitizer, in a sanitized build, cannot work under strace.
    const std::string command =
        "cd " + shell_quoted(dir.path) +
        " && ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=write -e signal=none -o trace " +
        shell_quoted(BEAT_AMPLITUDE_PROGRAM) + " >out 2>err";
    ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
    EXPECT_EQ(read_file(dir.path + "/err"), broken_record_error);
    const std::string trace = read_file(dir.path + "/trace");
    std::size_t writes_to_stderr = 0;
    for (std::size_t at = trace.find("write(2, "); at != std::string::npos;
         at = trace.find("write(2, ", at + 1)) {
        ++writes_to_stderr;
    }
    EXPECT_EQ(writes_to_stderr, 1U) << trace;
}

TEST(ErrorLine, StaysWholeAmongParallelRuns)
{
    const Temp_folder dir;
    lay_out_broken_record(dir.path);
    constexpr int runs = 300;
    const std::string command = "cd " + shell_quoted(dir.path) + " && { i=0; while [ $i -lt " +
                                std::to_string(runs) + " ]; do " + shell_quoted(BEAT_AMPLITUDE_PROGRAM) +
                                " & i=$((i + 1)); done; wait; } 2>&1 >/dev/null | cat >errors";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string expected;
    for (int i = 0; i < runs; ++i) {
        expected += broken_record_error;
    }
    EXPECT_EQ(read_file(dir.path + "/errors"), expected);
}

// A signal whose samples (120 MB) do not fit under the address-space limit
// ends in a message, not an abort.
TEST(OutOfMemory, UnderAnAddressSpaceLimit)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    const Temp_folder dir;
    write_file(dir.path + "/100.qrs", beats_at({0}));
    write_file(dir.path + "/100_extracted.dat", repeated("1\n", 30'000'000));
    const Result result =
        run_in(dir.path, "ulimit -v 100000 && exec " + shell_quoted(BEAT_AMPLITUDE_PROGRAM));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, error_line("out of memory"));
}

} // namespace
