// beat-amplitude-measure against what it stands for: the importer's two files
// and beat-amplitude's report on them, byte for byte, on records of every kind
// the importer reads; and, with --all, against a reading of the importer's
// text of the signal in single precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "getline_reading.h"
#include "mit_writer.h"
#include "program_run.h"
#ifdef BEAT_AMPLITUDE_FLAC
#include "mit_flac_writer.h"
#endif
#include "temp_folder.h"

namespace {

std::string program(const char* path)
{
    return "timeout 60 " + shell_quoted(path) + " ";
}

Result measure_in(const std::string& dir, const std::string& args)
{
    return run_in(dir, program(MEASURE_PROGRAM) + args);
}

// The way round that beat-amplitude-measure takes the place of: the import
// into a fresh folder, and beat-amplitude there.
Result import_then_program(const std::string& dir, const std::string& options, const std::string& record)
{
    return run_in(dir, "rm -rf imported && " + program(IMPORT_PROGRAM) + options + " -o imported " + record +
                           " && cd imported && " + program(BEAT_AMPLITUDE_PROGRAM));
}

std::size_t line_count(const std::string& text)
{
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The same report, or the same failure (the import's, or the program's,
// of exit status `status`): exit 1, one line on stderr,
// nothing on stdout.
void expect_same_as_import(const std::string& dir, const std::string& options, const std::string& record,
                           int status = 0)
{
    SCOPED_TRACE(options + " " + record);
    const Result expected = import_then_program(dir, options, record);
    ASSERT_EQ(expected.status, status) << expected.err;
    const Result got = measure_in(dir, options + " " + record);
    EXPECT_EQ(got.status, expected.status) << got.err;
    EXPECT_EQ(got.out, expected.out);
    if (expected.status == 0) {
        EXPECT_EQ(got.err, "");
    } else {
        EXPECT_EQ(got.status, 1);
        EXPECT_EQ(line_count(got.err), 1U) << got.err;
        EXPECT_EQ(got.err.rfind("beat-amplitude-measure: ", 0), 0U) << got.err;
    }
}

// Every beat of the importer's beat list whose two points lie in its signal,
// read line by line with getline and strtod into single precision; and the
// lines of those beats.
struct Independent_report {
    std::string report;
    std::string beat_lines;
    std::size_t left_out = 0;
};

Independent_report independent_report(const std::string& folder)
{
    std::vector<float> signal;
    for (const std::string& line : getline_lines(read_file(folder + "/100_extracted.dat"))) {
        signal.push_back(strtod_sample(line));
    }
    const auto count = static_cast<long long>(signal.size());
    Independent_report expected;
    std::ostringstream report;
    for (const std::string& line : getline_lines(read_file(folder + "/100.qrs"))) {
        std::istringstream columns(line);
        std::string column;
        for (int i = 0; i < 5; ++i) {
            columns >> column;
        }
        const long long position = std::stoll(column);
        if (position + 16 < 0 || position + 37 >= count) {
            ++expected.left_out;
            continue;
        }
        const float early = signal[static_cast<std::size_t>(position + 16)];
        const float late = signal[static_cast<std::size_t>(position + 37)];
        report << early - late << '\n';
        expected.beat_lines += line + "\n";
    }
    expected.report = report.str();
    return expected;
}

// --all -q against the independent reading of the importer's files in
// `dir`/imported (or the folder `folder` itself).
void expect_all_beats(const std::string& dir, const std::string& options, const std::string& record,
                      const std::string& folder = "imported")
{
    SCOPED_TRACE("--all " + options + " " + record);
    if (folder == "imported") {
        ASSERT_EQ(
            run_in(dir, "rm -rf imported && " + program(IMPORT_PROGRAM) + options + " -o imported " + record)
                .status,
            0);
    }
    const Independent_report expected = independent_report(dir + "/" + folder);
    const Result got = measure_in(dir, options + " --all -q all.qrs " + record);
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, expected.report);
    EXPECT_EQ(read_file(dir + "/all.qrs"), expected.beat_lines);
    if (expected.left_out == 0) {
        EXPECT_EQ(got.err, "");
    } else {
        EXPECT_EQ(line_count(got.err), 1U) << got.err;
        EXPECT_NE(got.err.find(": " + std::to_string(expected.left_out) + " beat"), std::string::npos)
            << got.err;
    }
}

// A wave of a period of 97 samples, at most `amplitude`.
std::vector<int> wave(std::size_t count, int amplitude, double phase)
{
    std::vector<int> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<int>(
            std::lround(amplitude * std::sin(2 * M_PI * static_cast<double>(i) / 97 + phase)));
    }
    return samples;
}

// Beats every 293 samples from 5, so that their points fall on every phase of
// the wave, and one on the last sample that can be measured.
std::vector<Mit_annotation> beats_of(std::size_t count)
{
    std::vector<Mit_annotation> beats;
    for (std::size_t sample = 5; sample + 38 < count; sample += 293) {
        beats.push_back({static_cast<long long>(sample), sample % 3 == 0 ? 5 : 1});
    }
    beats.push_back({static_cast<long long>(count) - 38, 1});
    return beats;
}

std::string signal_file_bytes(int format, const std::vector<std::vector<int>>& signals,
                              const std::vector<int>& initial_values)
{
#ifdef BEAT_AMPLITUDE_FLAC
    if (format == 508 || format == 516 || format == 524) {
        return mit_flac_bytes(format == 508 ? 8 : format == 516 ? 16 : 24, signals);
    }
#endif
    return mit_signal_bytes(format, signals, initial_values);
}

struct Format_case {
    int format;
    int amplitude; // the largest value the format holds
};

void PrintTo(const Format_case& c, std::ostream* os)
{
    *os << "format " << c.format;
}

class MeasureFormats : public testing::TestWithParam<Format_case> {};

// Three signals in one file, each with a gain and baseline of its own, long
// enough to pass several of the reader's blocks; the second holds the
// format's mark of an invalid sample at a beat's point.
TEST_P(MeasureFormats, EachSignalAsImportedAndMeasured)
{
    const Format_case c = GetParam();
    const bool differences = c.format == 8;
    constexpr std::size_t count = 400000;
    std::vector<std::vector<int>> signals;
    std::vector<int> initial; // format 8's: its first sample
    for (std::size_t s = 0; s < 3; ++s) {
        signals.push_back(wave(count, differences ? 1000 : c.amplitude, static_cast<double>(s)));
        initial.push_back(differences ? signals[s][0] : 0);
    }
    if (!differences) {
        signals[1][5 + 293 * 4 + 16] = -c.amplitude - 1;
    }
    std::string header = "rec 3 360 " + std::to_string(count) + "\n";
    const char* const names[] = {"ECG lead I", "ECG lead II", "V5"};
    const char* const gains[] = {"200", "100.5(5)/mV", "7"};
    for (std::size_t s = 0; s < 3; ++s) {
        header += "rec.dat " + std::to_string(c.format) + " " + gains[s] + " 16 0 " +
                  std::to_string(initial[s]) + " " + std::to_string(mit_checksum(signals[s])) + " 0 " +
                  names[s] + "\n";
    }
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea", header);
    write_file(dir.path + "/rec.dat", signal_file_bytes(c.format, signals, initial));
    write_file(dir.path + "/rec.atr", mit_annotation_bytes(beats_of(count)));
    for (const char* options : {"", "-c 3", "-c 'ECG lead II'"}) {
        expect_same_as_import(dir.path, options, "rec");
        expect_all_beats(dir.path, options, "rec.hea");
    }
}

const Format_case format_cases[] = {
    {8, 127},   {16, 32767},  {24, 8388607},  {32, 2147483647}, {61, 32767},
    {80, 127},  {160, 32767}, {212, 2047},    {310, 511},       {311, 511},
#ifdef BEAT_AMPLITUDE_FLAC
    {508, 127}, {516, 32767}, {524, 8388607},
#endif
};

std::string format_name(const testing::TestParamInfo<Format_case>& param)
{
    return "Format" + std::to_string(param.param.format);
}

INSTANTIATE_TEST_SUITE_P(Formats, MeasureFormats, testing::ValuesIn(format_cases), format_name);

// The project's archive of records of several kinds: a name with a space, a
// record at 500 per second, one in a folder below, an EDF+ file; and the
// damaged ones, which fail as the import fails.
TEST(Measure, RecordsOfEveryKindAndDamagedOnes)
{
    const Temp_folder dir;
    ASSERT_EQ(run_in(dir.path, shell_quoted(MAKE_ARCHIVE) + " --mixed db").status, 0);
    struct Case {
        const char* options;
        const char* record;
        int status;
    };
    const Case cases[] = {
        {"", "db/100", 0},
        {"-c 2", "db/101.hea", 0},
        {"-c V5", "'db/rec 7'", 0},
        {"--resample", "db/slow", 0},
        {"", "db/sub/200", 0},
        {"", "db/holter.edf", 0},
        {"-c 2", "db/holter.edf", 0},
        {"", "db/slow", 1},
        {"", "db/damaged", 1},
        {"", "db/quiet", 1},
        {"", "db/missing", 1},
        {"-c 3", "db/100", 1},
        {"-c 'no such lead'", "db/holter.edf", 1},
    };
    for (const Case& c : cases) {
        expect_same_as_import(dir.path, c.options, c.record, c.status);
    }
    expect_all_beats(dir.path, "--resample", "db/slow");
    expect_all_beats(dir.path, "-c 2", "db/holter.edf");
}

// A day's record is measured block by block: every beat of an hour of it.
TEST(Measure, EveryBeatOfAnHour)
{
    const Temp_folder dir;
    ASSERT_EQ(run_in(dir.path, shell_quoted(MAKE_ARCHIVE) + " db 1 3600").status, 0);
    expect_same_as_import(dir.path, "-c 2", "db/r1");
    expect_all_beats(dir.path, "", "db/r1");
    expect_all_beats(dir.path, "-c 2", "db/r1");
}

// The field's own records, where this machine has them.
TEST(Measure, SharedRecords)
{
    const std::string records = SHARED_RECORDS;
    struct stat status {};
    if (::stat((records + "/mitdb/100.hea").c_str(), &status) != 0) {
        GTEST_SKIP() << "no records in " << records;
    }
    const Temp_folder dir;
    expect_same_as_import(dir.path, "", shell_quoted(records + "/mitdb/100"));
    expect_same_as_import(dir.path, "-c V5", shell_quoted(records + "/mitdb/100"));
    expect_all_beats(dir.path, "", shell_quoted(records + "/mitdb/100"));
    for (const auto& entry : std::filesystem::directory_iterator(records + "/cpsc2021")) {
        const std::string path = entry.path().string();
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".hea") == 0) {
            expect_same_as_import(dir.path, "--resample", shell_quoted(path));
            expect_all_beats(dir.path, "--resample -c 2", shell_quoted(path));
        }
    }
}

// A folder of the two text inputs is measured as beat-amplitude measures it:
// samples in every form atof reads, beats out of order, more than 1000.
TEST(Measure, TextFolderOfBeatsOutOfOrder)
{
    const Temp_folder dir;
    const std::string folder = dir.path + "/text";
    std::filesystem::create_directory(folder);
    const char* const forms[] = {"1.5", "abc", "", "2e-1", "-0", "0x1p-3", " 7", "1e39", "-3.25x", "nan"};
    std::string signal;
    for (std::size_t i = 0; i < 9000; ++i) {
        signal += i % 7 == 0 ? forms[i / 7 % 10] : std::to_string(static_cast<double>(i % 101) / 8 - 6);
        signal += '\n';
    }
    write_file(folder + "/100_extracted.dat", signal);
    std::string beats;
    for (std::size_t k = 0; k < 1200; ++k) {
        const std::size_t position = (k * 7919) % 8963; // every position once, out of order
        beats += std::to_string(k + 1) + " N 0 0.000 " + std::to_string(position) + "\n";
    }
    write_file(folder + "/100.qrs", beats);
    const Result expected = run_in(folder, shell_quoted(BEAT_AMPLITUDE_PROGRAM));
    ASSERT_EQ(expected.status, 0);
    const Result got = measure_in(dir.path, "text");
    EXPECT_EQ(got.status, 0) << got.err;
    EXPECT_EQ(got.out, expected.out);
    expect_all_beats(dir.path, "", "text", "text");

    write_file(folder + "/100.qrs", "1 N 0 0.000 10\n2 N 0\n");
    const Result damaged = measure_in(dir.path, "text/");
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.out, "");
    EXPECT_EQ(damaged.err, "beat-amplitude-measure: text/100.qrs:2: 3 columns, expected at least 5 separated "
                           "by spaces\n");
}

// Beats up to the signal's end: the last that can be measured is, the next
// one fails the report without --all, and is left out with it.
TEST(Measure, BeatsAtTheSignalsEnd)
{
    constexpr std::size_t count = 4000;
    const Temp_folder dir;
    const std::vector<int> samples = wave(count, 2047, 0);
    write_file(dir.path + "/rec.hea", "rec 1 360 " + std::to_string(count) + "\nrec.dat 212 200 12 0 0 " +
                                          std::to_string(mit_checksum(samples)) + " 0 x\n");
    write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {samples}));
    std::vector<Mit_annotation> beats = beats_of(count); // the last at count - 38
    write_file(dir.path + "/rec.atr", mit_annotation_bytes(beats));
    expect_same_as_import(dir.path, "", "rec");
    beats.push_back({static_cast<long long>(count) - 37, 1});
    beats.push_back({static_cast<long long>(count) - 1, 1});
    write_file(dir.path + "/rec.atr", mit_annotation_bytes(beats));
    expect_same_as_import(dir.path, "", "rec", 1);
    const Result failed = measure_in(dir.path, "rec");
    EXPECT_EQ(failed.err, "beat-amplitude-measure: rec.hea: beat " + std::to_string(beats.size() - 1) +
                              " at sample 3963 is measured at samples 3979 and 4000, outside the 4000 "
                              "samples of its signal\n");

    ASSERT_EQ(run_in(dir.path, program(IMPORT_PROGRAM) + " -o imported rec").status, 0);
    const Independent_report expected = independent_report(dir.path + "/imported");
    ASSERT_EQ(expected.left_out, 2U);
    const Result all = measure_in(dir.path, "--all -q all.qrs rec");
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.out, expected.report);
    EXPECT_EQ(all.err, "beat-amplitude-measure: rec.hea: 2 beats left out, measured outside the signal\n");
    EXPECT_EQ(read_file(dir.path + "/all.qrs"), expected.beat_lines);
}

} // namespace
