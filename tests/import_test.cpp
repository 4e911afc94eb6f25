// Imports records made here with known samples and beats (MIT records with
// the tests' own writer, EDF+ and BDF+ files with EDFlib) and checks the two
// files, and beat-amplitude's report on them, against the known values; then
// damaged records and wrong usage, each of which must fail whole and leave
// the output folder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <edflib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "address_sanitizer.h"
#include "float_bits.h"
#include "getline_reading.h"
#include "inputs_writer.h"
#include "mit_writer.h"
#include "nearest_sample.h"
#include "program_run.h"
#ifdef BEAT_AMPLITUDE_FLAC
#include "mit_flac_writer.h"
#endif
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Within a time limit, so that an import that blocks (on a FIFO, say) fails
// its test instead of hanging it. `before` runs first in the same shell: a
// limit, say.
Result import_in(const std::string& dir, const std::string& args, const std::string& before = "")
{
    return run_in(dir, before + "timeout 10 " + shell_quoted(IMPORT_PROGRAM) + " " + args);
}

// The signal file holds one line per sample, each read by atof and the
// nearest float as exactly the sample expected (any NaN for a NaN).
void expect_signal(const std::string& path, const std::vector<float>& expected)
{
    const std::string text = read_file(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = getline_lines(text);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_TRUE(same_sample(strtod_sample(lines[i]), expected[i]))
            << "line " << i + 1 << ": " << lines[i] << ", expected " << expected[i];
    }
}

// The report beat-amplitude must give: for each of the first 1000 beats,
// the known sample 16 after it minus the one 37 after it.
std::string expected_report(const std::vector<float>& samples, const std::vector<long long>& positions)
{
    std::ostringstream expected;
    for (std::size_t i = 0; i < positions.size() && i < 1000; ++i) {
        const auto p = static_cast<std::size_t>(positions[i]);
        expected << samples[p + 16] - samples[p + 37] << '\n';
    }
    return expected.str();
}

// beat-amplitude's report on the imported folder.
void expect_report(const std::string& dir, const std::vector<float>& samples,
                   const std::vector<long long>& positions)
{
    const Result report = run_in(dir, shell_quoted(BEAT_AMPLITUDE_PROGRAM));
    EXPECT_EQ(report.status, 0);
    EXPECT_EQ(report.err, "");
    EXPECT_EQ(report.out, expected_report(samples, positions));
}

std::vector<long long> positions_in(const std::string& beat_list)
{
    std::vector<long long> positions;
    for (const std::string& line : getline_lines(beat_list)) {
        positions.push_back(std::stoll(line.substr(line.rfind(' ') + 1)));
    }
    return positions;
}

// A successful import: nothing on stdout or stderr, the beat list exactly,
// the samples exactly, and the report on them.
void expect_import(const std::string& dir, const std::string& args, const std::string& out,
                   const std::string& beat_list, const std::vector<float>& samples)
{
    const Result result = import_in(dir, args);
    ASSERT_EQ(result.err, "");
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir + "/" + out + "/100.qrs"), beat_list);
    expect_signal(dir + "/" + out + "/100_extracted.dat", samples);
    expect_report(dir + "/" + out, samples, positions_in(beat_list));
}

// A wave over the format's range, reaching both ends of it but its lowest
// value, which marks an invalid sample.
std::vector<int> wave(std::size_t count, int amplitude, double phase, bool with_ends)
{
    std::vector<int> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] =
            static_cast<int>(std::lround(amplitude * std::sin(0.05 * static_cast<double>(i) + phase)));
    }
    if (with_ends) {
        samples[5] = amplitude;
        samples[6] = -amplitude;
    }
    return samples;
}

std::vector<float> physical(const std::vector<int>& samples, double gain, int baseline)
{
    std::vector<float> values;
    values.reserve(samples.size());
    for (const int sample : samples) {
        values.push_back(static_cast<float>((static_cast<double>(sample) - baseline) / gain));
    }
    return values;
}

// The frames [first, first + count) of `samples`.
std::vector<int> part_of(const std::vector<int>& samples, std::size_t first, std::size_t count)
{
    return {samples.begin() + static_cast<long>(first), samples.begin() + static_cast<long>(first + count)};
}

// The annotations of the MIT records: beats of several kinds, one at sample
// 0 and one 1300 samples after the one before it (a SKIP entry), with SUB,
// CHN, NUM and AUX entries among them, and rhythm, noise and comment
// annotations that are not beats.
const std::vector<Mit_annotation> mit_annotations = {
    {0, 1},                         // N
    {0, 28, 0, 0, 0, "(N"},         // rhythm
    {300, 1},                       // N
    {1600, 5, 2},                   // V, subtype 2
    {1700, 14, 0, 1},               // noise, on channel 1
    {2000, 1, 0, 1, 5, "x"},        // N, with a number and text
    {2100, 22, 0, 0, 5, "comment"}, // note
    {3000, 8, -1},                  // A, subtype -1
    {3500, 34},                     // e
    {3900, 1},                      // N
};

const std::string mit_beat_list = "1 N 0 0.000 0\n"
                                  "2 N 0 0.833 300\n"
                                  "3 V 2 4.444 1600\n"
                                  "4 N 0 5.556 2000\n"
                                  "5 A -1 8.333 3000\n"
                                  "6 e 0 9.722 3500\n"
                                  "7 N 0 10.833 3900\n";

struct Format_case {
    int format;
    int amplitude; // the largest value the format holds
};

void PrintTo(const Format_case& c, std::ostream* os)
{
    *os << "format " << c.format;
}

// A signal file in any format the importer reads: the FLAC formats' written
// with libFLAC's encoder, where the build has it.
std::string signal_file_bytes(int format, const std::vector<std::vector<int>>& signals,
                              const std::vector<int>& initial_values = {})
{
#ifdef BEAT_AMPLITUDE_FLAC
    if (format == 508 || format == 516 || format == 524) {
        return mit_flac_bytes(format == 508 ? 8 : format == 516 ? 16 : 24, signals);
    }
#endif
    return mit_signal_bytes(format, signals, initial_values);
}

class MitFormats : public testing::TestWithParam<Format_case> {};

// Two signals in one file, with the default gain and baseline on the first
// and its own on the second; each is imported in turn into the same folder.
TEST_P(MitFormats, BothSignalsOfAFileExactly)
{
    const Format_case c = GetParam();
    constexpr std::size_t count = 4000;
    const bool differences = c.format == 8;
    const std::vector<int> first = wave(count, differences ? 1000 : c.amplitude, 0, !differences);
    const std::vector<int> second = wave(count, differences ? 1000 : c.amplitude, 2, !differences);
    // Format 8's first difference is from the initial value: 3 below.
    const int initial[] = {differences ? first[0] - 3 : 0, differences ? second[0] - 3 : 0};
    const std::string format = std::to_string(c.format);
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea", "# a comment line\n"
                                      "rec 2 360 4000\n"
                                      "rec.dat " +
                                          format + " 0/mV 16 0 " + std::to_string(initial[0]) + " " +
                                          std::to_string(mit_checksum(first)) + " 0 ECG lead I\n" +
                                          "\n"
                                          "rec.dat " +
                                          format + " 100.5(5)/mV 16 0 " + std::to_string(initial[1]) + " " +
                                          std::to_string(mit_checksum(second)) + " 0 ECG lead II\n");
    write_file(dir.path + "/rec.dat", signal_file_bytes(c.format, {first, second}, {initial[0], initial[1]}));
    write_file(dir.path + "/rec.atr", mit_annotation_bytes(mit_annotations));

    expect_import(dir.path, "-o out rec.hea", "out", mit_beat_list, physical(first, 200, 0));
    expect_import(dir.path, "-c 2 -o out rec.hea", "out", mit_beat_list, physical(second, 100.5, 5));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path + "/out"), fs::directory_iterator()), 2)
        << "only the two files";
}

// Records long enough that the file passes several blocks of reading, each
// of which may begin in the middle of a frame: 2, 3 and 5 signals, the last
// of which is imported.
TEST_P(MitFormats, LongRecordsOfTwoThreeAndFiveSignals)
{
    const Format_case c = GetParam();
    const bool differences = c.format == 8;
    for (const std::size_t signals : {2U, 3U, 5U}) {
        SCOPED_TRACE(std::to_string(signals) + " signals");
        const std::size_t frames = (std::size_t{1} << 20U) / signals + 7;
        std::vector<std::vector<int>> samples;
        std::vector<int> initial; // format 8's, its first sample
        std::string header = "long " + std::to_string(signals) + " 360 " + std::to_string(frames) + "\n";
        for (std::size_t s = 0; s < signals; ++s) {
            samples.push_back(
                wave(frames, differences ? 1000 : c.amplitude, static_cast<double>(s), !differences));
            initial.push_back(differences ? samples.back().front() : 0);
            header +=
                "long.dat " + std::to_string(c.format) + " 200 12 0 " + std::to_string(initial.back()) + "\n";
        }
        const Temp_folder dir;
        write_file(dir.path + "/long.hea", header);
        write_file(dir.path + "/long.dat", signal_file_bytes(c.format, samples, initial));
        write_file(dir.path + "/long.atr", mit_annotation_bytes(mit_annotations));
        expect_import(dir.path, "-c " + std::to_string(signals) + " -o out long", "out", mit_beat_list,
                      physical(samples.back(), 200, 0));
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

std::vector<Format_case> format_cases_where(bool (*keep)(const Format_case&))
{
    std::vector<Format_case> formats;
    std::copy_if(std::begin(format_cases), std::end(format_cases), std::back_inserter(formats), keep);
    return formats;
}

INSTANTIATE_TEST_SUITE_P(Formats, MitFormats, testing::ValuesIn(format_cases), format_name);

// The format's lowest value marks an invalid sample, NaN in the signal file,
// in every format but 8, which holds differences.
class InvalidSamples : public testing::TestWithParam<Format_case> {};

TEST_P(InvalidSamples, TheLowestValueIsNaN)
{
    const Format_case c = GetParam();
    std::vector<int> samples = wave(4000, c.amplitude, 0, true);
    samples[10] = -c.amplitude - 1;
    std::vector<float> expected = physical(samples, 200, 0);
    expected[10] = std::numeric_limits<float>::quiet_NaN();
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat " + std::to_string(c.format) + "\n");
    write_file(dir.path + "/rec.dat", signal_file_bytes(c.format, {samples}));
    write_file(dir.path + "/rec.atr", mit_annotation_bytes(mit_annotations));
    expect_import(dir.path, "-o out rec", "out", mit_beat_list, expected);
}

const std::vector<Format_case> formats_with_invalid_samples =
    format_cases_where([](const Format_case& c) { return c.format != 8; });

INSTANTIATE_TEST_SUITE_P(Formats, InvalidSamples, testing::ValuesIn(formats_with_invalid_samples),
                         format_name);

// Each of six signals of a file, after a byte offset, the third skewed,
// over several blocks of reading, none of which ends on a block of the
// format's groups: a signal of one sample a frame is decoded apart from the
// others, at each place in its format's groups. The file holds two frames
// past the record's, which give the skewed signal two of its last five
// samples but count in no checksum.
class SixSignals : public testing::TestWithParam<Format_case> {};

TEST_P(SixSignals, EachAtItsPlaceInTheFrame)
{
    const Format_case c = GetParam();
    const bool differences = c.format == 8;
    constexpr std::size_t frames = 40007;
    constexpr std::size_t past = 2; // the file's frames past the record's
    constexpr std::size_t skewed = 3;
    constexpr std::size_t skew = 5;
    std::vector<std::vector<int>> samples;
    std::vector<int> initial; // format 8's, its first sample
    std::string header = "six 6 360 " + std::to_string(frames) + "\n";
    for (std::size_t s = 1; s <= 6; ++s) {
        samples.push_back(
            wave(frames + past, differences ? 1000 : c.amplitude, static_cast<double>(s), !differences));
        initial.push_back(differences ? samples.back().front() : 0);
        header += "six.dat " + std::to_string(c.format) + (s == skewed ? ":" + std::to_string(skew) : "") +
                  "+10 200 12 0 " + std::to_string(initial.back()) + " " +
                  std::to_string(mit_checksum(part_of(samples.back(), 0, frames))) + " 0 lead " +
                  std::to_string(s) + "\n";
    }
    const Temp_folder dir;
    write_file(dir.path + "/six.hea", header);
    write_file(dir.path + "/six.dat", std::string(10, '\x7f') + mit_signal_bytes(c.format, samples, initial));
    write_file(dir.path + "/six.atr", mit_annotation_bytes(mit_annotations));
    for (std::size_t s = 1; s <= 6; ++s) {
        SCOPED_TRACE("signal " + std::to_string(s));
        const std::size_t from = s == skewed ? skew : 0; // the signal's first frame in the file
        std::vector<float> expected =
            physical(part_of(samples[s - 1], from, std::min(frames, frames + past - from)), 200, 0);
        expected.resize(frames, std::numeric_limits<float>::quiet_NaN());
        expect_import(dir.path, "-c " + std::to_string(s) + " -o out six", "out", mit_beat_list, expected);
    }
}

const std::vector<Format_case> formats_but_flac =
    format_cases_where([](const Format_case& c) { return c.format < 500; });

INSTANTIATE_TEST_SUITE_P(Formats, SixSignals, testing::ValuesIn(formats_but_flac), format_name);

// Signals in two files, one after a byte offset, three interleaved in the
// other so that its format-212 pairs straddle frames and its last group is
// cut; no sample count, so that the files' sizes give it; an invalid sample.
// The first file lies in a folder below the header's, the other beside it,
// under a name that begins with two dots like any other.
TEST(MitRecord, SignalsInSeveralFilesWithoutASampleCount)
{
    constexpr std::size_t count = 4001;
    const std::vector<int> first = wave(count, 32767, 0, true);
    const std::vector<int> second = wave(count, 2047, 1, true);
    std::vector<int> third = wave(count, 2047, 2, true);
    const std::vector<int> fourth = wave(count, 2047, 3, true);
    third[10] = -2048; // marks an invalid sample
    const Temp_folder dir;
    write_file(dir.path + "/multi.hea",
               "multi 4 360\nsignals/a.dat 16+512 200 16 0 0 " + std::to_string(mit_checksum(first)) +
                   " 0 I\n" + "..b.dat 212 400(-3) 12 0 0 " + std::to_string(mit_checksum(second)) +
                   " 0 II\n" + "..b.dat 212 400(-3) 12 0 0 " + std::to_string(mit_checksum(third)) +
                   " 0 lead  III\n" + "..b.dat 212 50/uV 12 7 0 " + std::to_string(mit_checksum(fourth)) +
                   " 0 V1\n");
    fs::create_directory(dir.path + "/signals");
    write_file(dir.path + "/signals/a.dat", std::string(512, 'x') + mit_signal_bytes(16, {first}));
    write_file(dir.path + "/..b.dat", mit_signal_bytes(212, {second, third, fourth}));
    write_file(dir.path + "/multi.atr", mit_annotation_bytes(mit_annotations));

    expect_import(dir.path, "-o one multi.hea", "one", mit_beat_list, physical(first, 200, 0));
    std::vector<float> third_values = physical(third, 400, -3);
    third_values[10] = std::numeric_limits<float>::quiet_NaN();
    expect_import(dir.path, "-c 'lead  III' -o three multi.hea", "three", mit_beat_list, third_values);
    expect_import(dir.path, "-c 4 -o four/deeper/still multi.hea", "four/deeper/still", mit_beat_list,
                  physical(fourth, 50, 7));
}

#ifdef BEAT_AMPLITUDE_FLAC
// A FLAC stream of three signals, one channel each, without a sample count:
// the format's lowest value marks an invalid sample, and a skew applies as
// in the other formats.
TEST(MitRecord, FlacChannelsWithAnInvalidSampleAndASkew)
{
    const std::vector<int> first = wave(4000, 8388607, 0, true);
    std::vector<int> second = wave(4000, 8388607, 1, true);
    const std::vector<int> third = wave(4000, 8388607, 2, true);
    second[10] = -8388608;
    const Temp_folder dir;
    write_file(dir.path + "/fl.hea", "fl 3 360\nfl.dat 524 1000 24 0 0 0 0 I\nfl.dat 524 2000(-5) 24 0 0 " +
                                         std::to_string(mit_checksum(second)) + " 0 II\nfl.dat 524:2 500\n");
    write_file(dir.path + "/fl.dat", mit_flac_bytes(24, {first, second, third}));
    write_file(dir.path + "/fl.atr", mit_annotation_bytes(mit_annotations));
    std::vector<float> second_values = physical(second, 2000, -5);
    second_values[10] = std::numeric_limits<float>::quiet_NaN();
    expect_import(dir.path, "-c II -o out fl", "out", mit_beat_list, second_values);
    std::vector<float> skewed = physical(std::vector<int>(third.begin() + 2, third.end()), 500, 0);
    skewed.resize(4000, std::numeric_limits<float>::quiet_NaN());
    expect_import(dir.path, "-c 3 -o out fl", "out", mit_beat_list, skewed);
}
#endif

// The last group of a packed format cut short; the file's size gives the
// sample count where the header gives none.
TEST(MitRecord, CutGroupsAtTheEnd)
{
    const struct {
        int format;
        std::size_t count;
        bool count_in_header; // format 310 stores two samples in a whole group
    } cases[] = {
        {212, 4001, false}, {310, 4000, false}, {310, 4001, true}, {311, 4000, false}, {311, 4001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format) + ", " + std::to_string(c.count) + " samples");
        const std::vector<int> samples = wave(c.count, 511, 1, true);
        const Temp_folder dir;
        write_file(dir.path + "/cut.hea", "cut 1 360" +
                                              (c.count_in_header ? " " + std::to_string(c.count) : "") +
                                              "\ncut.dat " + std::to_string(c.format) + "\n");
        write_file(dir.path + "/cut.dat", mit_signal_bytes(c.format, {samples}));
        write_file(dir.path + "/cut.atr", mit_annotation_bytes(mit_annotations));
        expect_import(dir.path, "-o out cut.hea", "out", mit_beat_list, physical(samples, 200, 0));
    }
}

// Several samples of a signal in a frame, and skews, in a format whose
// groups straddle frames: frames of 90 per second that hold four samples of
// the first signal, one of the second and four of the third, late by 3
// frames. Beats count frames, and lie at their frame's first sample. The
// skewed signal's last frames, which the file does not hold, are NaN, unless
// the header's frames end before the file's.
TEST(MitRecord, FramesAndSkews)
{
    const std::vector<int> first = wave(4000, 2047, 0, true);
    const std::vector<int> second = wave(1000, 2047, 1, true);
    const std::vector<int> third = wave(4000, 2047, 2, true);
    const std::string lines = "fr.dat 212x4 200 12 0 0 " + std::to_string(mit_checksum(first)) +
                              " 0 A\nfr.dat 212:1\nfr.dat 212x4:3 100 12 0 0 " +
                              std::to_string(mit_checksum(third)) + " 0 C\n";
    const Temp_folder dir;
    write_file(dir.path + "/fr.hea", "fr 3 90 1000\n" + lines);
    write_file(dir.path + "/short.hea", "short 3 90 997\nfr.dat 212x4\nfr.dat 212:1\nfr.dat 212x4:3 100\n");
    write_file(dir.path + "/fr.dat", mit_signal_bytes(212, {first, second, third}, {}, {4, 1, 4}));
    write_file(dir.path + "/fr.atr", mit_annotation_bytes({{0, 1}, {50, 1}, {125, 5}, {990, 1}}));
    write_file(dir.path + "/short.atr", mit_annotation_bytes({{0, 1}, {50, 1}, {125, 5}, {950, 1}}));
    const std::string beat_list = "1 N 0 0.000 0\n2 N 0 0.556 200\n3 V 0 1.389 500\n4 N 0 11.000 3960\n";

    expect_import(dir.path, "-o out fr", "out", beat_list, physical(first, 200, 0));
    std::vector<float> skewed = physical(std::vector<int>(third.begin() + 12, third.end()), 100, 0);
    skewed.resize(4000, std::numeric_limits<float>::quiet_NaN());
    expect_import(dir.path, "-c C -o out fr", "out", beat_list, skewed);
    expect_import(dir.path, "-c 3 -o out short", "out",
                  "1 N 0 0.000 0\n2 N 0 0.556 200\n3 V 0 1.389 500\n4 N 0 10.556 3800\n",
                  physical(std::vector<int>(third.begin() + 12, third.end()), 100, 0));
}

// A signal at the measurement's rate is decoded and written a block at a
// time, and here its frames straddle the blocks' ends. As the one segment of
// a record, read whole before it is written, it must give the same file.
TEST(MitRecord, SignalWrittenBlockByBlockAsReadWhole)
{
    constexpr std::size_t frames = 70001;
    const std::vector<int> first = wave(frames * 4, 2047, 0, true);
    const std::vector<int> second = wave(frames, 2047, 1, true);
    const std::vector<int> third = wave(frames * 4, 2047, 2, true);
    const Temp_folder dir;
    write_file(dir.path + "/big.hea",
               "big 3 90 70001\nbig.dat 212x4\nbig.dat 212:1\nbig.dat 212x4:3 100 12 0 0 " +
                   std::to_string(mit_checksum(third)) + " 0 C\n");
    write_file(dir.path + "/whole.hea", "whole/1 3 90 70001\nbig 70001\n");
    write_file(dir.path + "/big.dat", mit_signal_bytes(212, {first, second, third}, {}, {4, 1, 4}));
    write_file(dir.path + "/big.atr", mit_annotation_bytes({{0, 1}, {69981, 1}}));
    write_file(dir.path + "/whole.atr", mit_annotation_bytes({{0, 1}, {69981, 1}}));
    const std::string beat_list = "1 N 0 0.000 0\n2 N 0 777.567 279924\n";
    std::vector<float> skewed = physical(std::vector<int>(third.begin() + 12, third.end()), 100, 0);
    skewed.resize(third.size(), std::numeric_limits<float>::quiet_NaN());

    expect_import(dir.path, "-c 3 -o streamed big", "streamed", beat_list, skewed);
    expect_import(dir.path, "-c 3 -o whole whole", "whole", beat_list, skewed);
    EXPECT_EQ(read_file(dir.path + "/streamed/100_extracted.dat"),
              read_file(dir.path + "/whole/100_extracted.dat"));
}

std::vector<float> nans(std::size_t count)
{
    return std::vector<float>(count, std::numeric_limits<float>::quiet_NaN());
}

std::vector<float> joined(std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> all;
    for (const std::vector<float>& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A signal line with the samples' checksum and a description.
std::string signal_line(const std::string& file_format_gain, const std::vector<int>& samples,
                        const std::string& description)
{
    return file_format_gain + " 12 0 0 " + std::to_string(mit_checksum(samples)) + " 0 " + description + "\n";
}

// A multi-segment record of fixed layout: two signals in every segment,
// each segment in a format and gains of its own, with a null segment
// between them. The signal over the whole record, NaN over the gap, and the
// record's beats.
TEST(MitRecord, SegmentsOfAFixedLayout)
{
    const std::vector<int> first = wave(4000, 2047, 0, true);
    const std::vector<int> second = wave(4000, 2047, 1, true);
    const Temp_folder dir;
    write_file(dir.path + "/ms.hea", "ms/4 2 360 4000\nms_1 1000\n~ 500\nms_2 1500\nms_3 1000\n");
    write_file(dir.path + "/ms_1.hea", "ms_1 2 360 1000\n" +
                                           signal_line("ms_1.dat 212 200", part_of(first, 0, 1000), "I") +
                                           signal_line("ms_1.dat 212 100", part_of(second, 0, 1000), "II"));
    write_file(dir.path + "/ms_1.dat",
               mit_signal_bytes(212, {part_of(first, 0, 1000), part_of(second, 0, 1000)}));
    write_file(dir.path + "/ms_2.hea",
               "ms_2 2 360 1500\n" + signal_line("ms_2a.dat 16 400(5)", part_of(first, 1500, 1500), "I") +
                   signal_line("ms_2b.dat 16 400(5)", part_of(second, 1500, 1500), "II"));
    write_file(dir.path + "/ms_2a.dat", mit_signal_bytes(16, {part_of(first, 1500, 1500)}));
    write_file(dir.path + "/ms_2b.dat", mit_signal_bytes(16, {part_of(second, 1500, 1500)}));
    write_file(dir.path + "/ms_3.hea",
               "ms_3 2 360\n" + signal_line("ms_3.dat 212 200", part_of(first, 3000, 1000), "I") +
                   signal_line("ms_3.dat 212 50(-7)", part_of(second, 3000, 1000), "II"));
    write_file(dir.path + "/ms_3.dat",
               mit_signal_bytes(212, {part_of(first, 3000, 1000), part_of(second, 3000, 1000)}));
    write_file(dir.path + "/ms.atr", mit_annotation_bytes(mit_annotations));
    const std::vector<float> expected = joined({physical(part_of(second, 0, 1000), 100, 0), nans(500),
                                                physical(part_of(second, 1500, 1500), 400, 5),
                                                physical(part_of(second, 3000, 1000), 50, -7)});
    expect_import(dir.path, "-c 2 -o out ms", "out", mit_beat_list, expected);
    expect_import(dir.path, "-c II -o out ms", "out", mit_beat_list, expected);
}

// A multi-segment record of variable layout: a layout header lists every
// signal; the segments hold some of them each, in orders of their own. A
// signal is found in each by its description, and is NaN where a segment
// lacks it; -c counts the layout header's signals.
TEST(MitRecord, SegmentsOfAVariableLayout)
{
    const std::vector<int> lead_ii = wave(4000, 2047, 0, true);
    const std::vector<int> lead_v = wave(4000, 2047, 1, true);
    const std::vector<int> pleth = wave(4000, 2047, 2, true);
    const Temp_folder dir;
    write_file(dir.path + "/mv.hea",
               "mv/6 3 360 4000\nmv_layout 0\nmv_1 1200\n~ 400\nmv_2 700\nmv_3 700\nmv_4 1000\n");
    write_file(dir.path + "/mv_layout.hea",
               "mv_layout 3 360 0\n~ 0 200 12 0 0 0 0 II\n~ 0 200 12 0 0 0 0 V\n~ 0 200 12 0 0 0 0 PLETH\n");
    write_file(dir.path + "/mv_1.hea", "mv_1 2 360 1200\n" +
                                           signal_line("mv_1.dat 212 200", part_of(lead_v, 0, 1200), "V") +
                                           signal_line("mv_1.dat 212 100", part_of(lead_ii, 0, 1200), "II"));
    write_file(dir.path + "/mv_1.dat",
               mit_signal_bytes(212, {part_of(lead_v, 0, 1200), part_of(lead_ii, 0, 1200)}));
    write_file(dir.path + "/mv_2.hea",
               "mv_2 2 360 700\n" + signal_line("mv_2.dat 16 400", part_of(lead_ii, 1600, 700), "II") +
                   signal_line("mv_2.dat 16 200", part_of(pleth, 1600, 700), "PLETH"));
    write_file(dir.path + "/mv_2.dat",
               mit_signal_bytes(16, {part_of(lead_ii, 1600, 700), part_of(pleth, 1600, 700)}));
    write_file(dir.path + "/mv_3.hea",
               "mv_3 1 360 700\n" + signal_line("mv_3.dat 16 200", part_of(pleth, 2300, 700), "PLETH"));
    write_file(dir.path + "/mv_3.dat", mit_signal_bytes(16, {part_of(pleth, 2300, 700)}));
    write_file(dir.path + "/mv_4.hea",
               "mv_4 3 360 1000\n" + signal_line("mv_4.dat 212 200", part_of(pleth, 3000, 1000), "PLETH") +
                   signal_line("mv_4.dat 212 25(3)", part_of(lead_ii, 3000, 1000), "II") +
                   signal_line("mv_4.dat 212 200", part_of(lead_v, 3000, 1000), "V"));
    write_file(dir.path + "/mv_4.dat",
               mit_signal_bytes(212, {part_of(pleth, 3000, 1000), part_of(lead_ii, 3000, 1000),
                                      part_of(lead_v, 3000, 1000)}));
    write_file(dir.path + "/mv.atr",
               mit_annotation_bytes({{0, 1}, {300, 1}, {3000, 8, -1}, {3500, 34}, {3900, 1}}));
    const std::string beat_list =
        "1 N 0 0.000 0\n2 N 0 0.833 300\n3 A -1 8.333 3000\n4 e 0 9.722 3500\n5 N 0 10.833 3900\n";
    expect_import(dir.path, "-c II -o out mv", "out", beat_list,
                  joined({physical(part_of(lead_ii, 0, 1200), 100, 0), nans(400),
                          physical(part_of(lead_ii, 1600, 700), 400, 0), nans(700),
                          physical(part_of(lead_ii, 3000, 1000), 25, 3)}));
    expect_import(dir.path, "-c 2 -o out mv", "out", beat_list,
                  joined({physical(part_of(lead_v, 0, 1200), 200, 0), nans(1800),
                          physical(part_of(lead_v, 3000, 1000), 200, 0)}));
}

// Links as users make them: the record's folder and its header reached
// through links, and a link inside the folder that stays inside, which is
// followed.
TEST(MitRecord, FolderHeaderAndSignalThroughLinks)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const Temp_folder dir;
    fs::create_directories(dir.path + "/store/headers");
    fs::create_directories(dir.path + "/store/data");
    write_file(dir.path + "/store/headers/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
    write_file(dir.path + "/store/data/rec.dat", mit_signal_bytes(212, {samples}));
    write_file(dir.path + "/store/rec.atr", mit_annotation_bytes(mit_annotations));
    fs::create_symlink("headers/rec.hea", dir.path + "/store/rec.hea");
    fs::create_symlink("data/rec.dat", dir.path + "/store/rec.dat");
    fs::create_directory_symlink(dir.path + "/store", dir.path + "/view");
    expect_import(dir.path, "-o out view/rec.hea", "out", mit_beat_list, physical(samples, 200, 0));
}

// The memory for an annotation file follows its beats, not its bytes: one
// beat among 16 million notes (32 MB) is imported within 300 MB; and where
// even its bytes do not fit, the error names the annotation file.
TEST(MitRecord, AnnotationMemoryFollowsTheBeats)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
    write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {wave(4000, 2047, 0, true)}));
    std::string notes(2 * (1U << 24U) + 4, '\0');
    notes[1] = 1U << 2U; // a beat, N, at sample 0
    for (std::size_t at = 2; at + 2 < notes.size(); at += 2) {
        notes[at + 1] = 22U << 2U; // a note
    }
    write_file(dir.path + "/rec.atr", notes);
    const std::string import = shell_quoted(IMPORT_PROGRAM) + " -o out rec.hea";
    const Result within = run_in(dir.path, "ulimit -v 300000 && " + import);
    EXPECT_EQ(within.err, "");
    EXPECT_EQ(within.status, 0);
    EXPECT_EQ(read_file(dir.path + "/out/100.qrs"), "1 N 0 0.000 0\n");
    const Result beyond = run_in(dir.path, "ulimit -v 20000 && " + import);
    EXPECT_EQ(beyond.err, "beat-amplitude-import: rec.atr: out of memory\n");
    EXPECT_EQ(beyond.status, 1);
}

// A skewed signal whose file holds frames past the record's: its samples come
// from there, and its checksum is that of the record's frames of the file.
TEST(MitRecord, ChecksumOfASkewedSignalOverTheRecordsFrames)
{
    const std::vector<int> in_file = wave(4002, 2047, 0, true);
    const std::vector<int> summed(in_file.begin(), in_file.begin() + 4000);
    const std::vector<int> samples(in_file.begin() + 2, in_file.end());
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea",
               "rec 1 360 4000\nrec.dat 16:2 200 16 0 0 " + std::to_string(mit_checksum(summed)) + "\n");
    write_file(dir.path + "/rec.dat", mit_signal_bytes(16, {in_file}));
    write_file(dir.path + "/rec.atr", mit_annotation_bytes(mit_annotations));
    expect_import(dir.path, "-o out rec", "out", mit_beat_list, physical(samples, 200, 0));
}

// What a header's defaults mean: a sample count of 0 is none (the file's
// size gives it); format 8 starts from the ADC zero where no initial value
// is given; a checksum is compared modulo 65536, so that -1 and 65535 are
// the same. And forms that a header's lines may take: fields between tabs,
// a line that ends in CR LF, a skew of 0.
TEST(MitRecord, HeaderDefaults)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const std::vector<int> steps = wave(4000, 1000, 0, false);
    // A sum of -1: the second half the first's negation, one less at the end.
    std::vector<int> summing = samples;
    for (std::size_t i = 0; i < 2000; ++i) {
        summing[2000 + i] = -samples[i];
    }
    summing[3999] -= 1;
    ASSERT_EQ(mit_checksum(summing), -1);
    const struct {
        const char* name;
        std::string header;
        std::string bytes;
        std::vector<float> values;
    } cases[] = {
        {"sample count 0", "rec 1 360 0\nrec.dat 212\n", mit_signal_bytes(212, {samples}),
         physical(samples, 200, 0)},
        {"format 8 from the ADC zero", "rec 1 360 4000\nrec.dat 8 200 8 5\n",
         mit_signal_bytes(8, {steps}, {5}), physical(steps, 200, 5)},
        {"checksum -1", "rec 1 360 4000\nrec.dat 212 200 12 0 0 -1 0 ECG\n", mit_signal_bytes(212, {summing}),
         physical(summing, 200, 0)},
        {"checksum 65535", "rec 1 360 4000\nrec.dat 212 200 12 0 0 65535 0 ECG\n",
         mit_signal_bytes(212, {summing}), physical(summing, 200, 0)},
        {"tabs, CR LF, skew 0", "rec\t1 \t360\t4000\r\nrec.dat\t212:0\t100\r\n",
         mit_signal_bytes(212, {samples}), physical(samples, 100, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Temp_folder dir;
        write_file(dir.path + "/rec.hea", c.header);
        write_file(dir.path + "/rec.dat", c.bytes);
        write_file(dir.path + "/rec.atr", mit_annotation_bytes(mit_annotations));
        expect_import(dir.path, "-o out rec", "out", mit_beat_list, c.values);
    }
}

// Every code of the annotation format on its own: the beats (30, LEARN, is
// one; 31, FLWAV, is not) with their labels, and the others no beat.
TEST(MitAnnotations, EveryCodeOnItsOwn)
{
    const std::map<int, std::string> beats = {
        {1, "N"},  {2, "L"},  {3, "R"},  {4, "a"},  {5, "V"},  {6, "F"},  {7, "J"},
        {8, "A"},  {9, "S"},  {10, "E"}, {11, "j"}, {12, "/"}, {13, "Q"}, {25, "B"},
        {30, "?"}, {34, "e"}, {35, "n"}, {38, "f"}, {41, "r"},
    };
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
    write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {samples}));
    for (int code = 0; code <= 49; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        write_file(dir.path + "/rec.atr", mit_annotation_bytes({{100, code}}));
        const Result result = import_in(dir.path, "-o out rec");
        const auto beat = beats.find(code);
        if (beat != beats.end()) {
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(read_file(dir.path + "/out/100.qrs"), "1 " + beat->second + " 0 0.278 100\n");
        } else {
            EXPECT_EQ(result.err, "beat-amplitude-import: rec.atr: no beat annotations among its 1\n");
            EXPECT_EQ(result.status, 1);
        }
    }
}

// Without -o, the current folder.
TEST(MitRecord, WritesToTheCurrentFolderByDefault)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
    write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {samples}));
    write_file(dir.path + "/rec.atr", mit_annotation_bytes(mit_annotations));
    expect_import(dir.path, "rec.hea", ".", mit_beat_list, physical(samples, 200, 0));
}

// Annotation files that begin with a block of definitions, closed by a SKIP
// of -1 and an entry of +1 as the format's writers close it, or with an
// annotation that is no beat before the record's start, which is left out;
// and a file in reverse order, whose beats are put in order.
TEST(MitAnnotations, StartsOfAnnotationFiles)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    std::vector<Mit_annotation> rhythm_before_the_start = {{-5, 28, 0, 0, 0, "(AFIB"}};
    rhythm_before_the_start.insert(rhythm_before_the_start.end(), mit_annotations.begin(),
                                   mit_annotations.end());
    const std::vector<std::string> definitions = {"## annotation type definitions", "42 X a beat of my own"};
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"definitions", mit_annotation_bytes(mit_annotations, definitions)},
        {"a rhythm before the start", mit_annotation_bytes(rhythm_before_the_start)},
        {"both", mit_annotation_bytes(rhythm_before_the_start, definitions)},
        {"in reverse order", mit_annotation_bytes({mit_annotations.rbegin(), mit_annotations.rend()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Temp_folder dir;
        write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
        write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {samples}));
        write_file(dir.path + "/rec.atr", c.bytes);
        expect_import(dir.path, "-o out rec.hea", "out", mit_beat_list, physical(samples, 200, 0));
    }
}

// Annotation times in ticks of a resolution of their own, given by a note at
// the file's start: each beat at the sample nearest its time, a half up.
TEST(MitAnnotations, TimesInAResolutionOfTheirOwn)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const struct {
        const char* note;
        const char* header;
        std::vector<Mit_annotation> annotations; // in the note's ticks
        const char* beat_list;
    } cases[] = {
        {"## time resolution: 1000",
         "rec 1 360 4000\nrec.dat 212\n",
         {{0, 1}, {500, 1}, {1001, 5}, {10000, 1}},
         "1 N 0 0.000 0\n2 N 0 0.500 180\n3 V 0 1.001 360\n4 N 0 10.000 3600\n"},
        {"## time resolution: 720",
         "rec 1 360 4000\nrec.dat 212\n",
         {{1, 1}, {3, 1}, {7199, 5}},
         "1 N 0 0.001 1\n2 N 0 0.004 2\n3 V 0 9.999 3600\n"},
        {"## time resolution: 500",
         "rec 1 180 2000\nrec.dat 212x2\n",
         {{250, 1}, {4999, 1}},
         "1 N 0 0.500 180\n2 N 0 9.998 3599\n"},
        {"## time resolution: 1000  ",
         "rec 1 360 4000\nrec.dat 212\n",
         {{0, 1}, {500, 1}},
         "1 N 0 0.000 0\n2 N 0 0.500 180\n"},
        // A note that gives a resolution past the file's start is only a note:
        // the times count frames.
        {"",
         "rec 1 360 4000\nrec.dat 212\n",
         {{0, 1}, {100, 22, 0, 0, 0, "## time resolution: 1000"}, {500, 1}},
         "1 N 0 0.000 0\n2 N 0 1.389 500\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const Temp_folder dir;
        write_file(dir.path + "/rec.hea", c.header);
        write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {samples}));
        write_file(dir.path + "/rec.atr", mit_annotation_bytes(c.annotations, {c.note}));
        expect_import(dir.path, "-o out rec", "out", c.beat_list, physical(samples, 200, 0));
    }
}

struct Edf_annotation {
    double sample; // at the file's rate; a fraction lies between two samples
    const char* text;
};

// An EDF+ or BDF+ file of signals in data records of one second, with
// annotations at the given samples: the first signal at `rate` per second,
// each other at the rate that its length over the first's gives.
void write_edf(const std::string& path, int filetype, int rate, const std::vector<std::vector<int>>& signals,
               const std::vector<Edf_annotation>& annotations, double physical_max, double physical_min)
{
    const bool bdf = filetype == EDFLIB_FILETYPE_BDFPLUS;
    const int handle = edfopen_file_writeonly(path.c_str(), filetype, static_cast<int>(signals.size()));
    ASSERT_GE(handle, 0);
    const std::size_t count = signals.front().size();
    std::vector<int> rates(signals.size());
    std::transform(signals.begin(), signals.end(), rates.begin(), [&](const std::vector<int>& signal) {
        return static_cast<int>(static_cast<std::size_t>(rate) * signal.size() / count);
    });
    for (int s = 0; s < static_cast<int>(signals.size()); ++s) {
        ASSERT_EQ(edf_set_samplefrequency(handle, s, rates[static_cast<std::size_t>(s)]), 0);
        ASSERT_EQ(edf_set_physical_maximum(handle, s, physical_max), 0);
        ASSERT_EQ(edf_set_physical_minimum(handle, s, physical_min), 0);
        ASSERT_EQ(edf_set_digital_maximum(handle, s, bdf ? 8388607 : 32767), 0);
        ASSERT_EQ(edf_set_digital_minimum(handle, s, bdf ? -8388608 : -32768), 0);
        ASSERT_EQ(edf_set_physical_dimension(handle, s, "uV"), 0);
        ASSERT_EQ(edf_set_label(handle, s, s == 0 ? "ECG I" : "ECG II"), 0);
    }
    // Room for several annotations in a second; EDFlib drops those that do
    // not fit.
    ASSERT_EQ(edf_set_number_of_annotation_signals(handle, 8), 0);
    for (std::size_t second = 0; second * static_cast<std::size_t>(rate) < count; ++second) {
        for (std::size_t s = 0; s < signals.size(); ++s) {
            const auto start = signals[s].begin() + static_cast<long>(second) * rates[s];
            std::vector<int> samples(start, start + rates[s]);
            ASSERT_EQ(edfwrite_digital_samples(handle, samples.data()), 0);
        }
    }
    for (const Edf_annotation& annotation : annotations) {
        // Onsets in units of 100 microseconds.
        const long long onset = std::llround(annotation.sample * 10000 / rate);
        ASSERT_EQ(edfwrite_annotation_latin1(handle, onset, -1, annotation.text), 0);
    }
    ASSERT_EQ(edfclose_file(handle), 0);
}

const std::vector<Edf_annotation> edf_annotations = {
    {0, "N"},
    {100, "N"},
    {120, "V"},
    {130, "Noise"},
    {1000, "R-wave"},
    {2000, "A"},
    {3000, "Sleep stage W"},
    {4000, "N"},
};

const std::string edf_beat_list = "1 N 0 0.000 0\n"
                                  "2 N 0 0.278 100\n"
                                  "3 V 0 0.333 120\n"
                                  "4 N 0 2.778 1000\n"
                                  "5 A 0 5.556 2000\n"
                                  "6 N 0 11.111 4000\n";

// An EDF+ or BDF+ file of two signals, imported signal by signal.
struct Edf_file {
    const char* name;
    const char* file;
    int filetype;
    int digital_max; // of a sample: 16 or 24 bits
    double physical_max;
    double physical_min;
    double gain;             // steps per physical unit
    const char* first_args;  // import the first signal
    const char* second_args; // the second, by number or by name
};

void PrintTo(const Edf_file& f, std::ostream* os)
{
    *os << f.name;
}

const Edf_file edf_files[] = {
    // A quarter of a microvolt per step: 8191.75 - -8192 over 65535 steps,
    // which EDFlib's conversion gives exactly.
    {"EdfPlusWithScaledSamples", "rec.edf", EDFLIB_FILETYPE_EDFPLUS, 32767, 8191.75, -8192, 4,
     "-b R-wave=N -o out rec.edf", "-c 2 -b R-wave=N -o out rec.edf"},
    {"BdfPlusWith24BitSamples", "rec.bdf", EDFLIB_FILETYPE_BDFPLUS, 8388607, 8388607, -8388608, 1,
     "-o out -b R-wave=N rec.bdf", "-o out -b R-wave=N -c 'ECG II' rec.bdf"},
};

class EdfFiles : public testing::TestWithParam<Edf_file> {};

TEST_P(EdfFiles, EachSignalExactly)
{
    const Edf_file& f = GetParam();
    const std::vector<int> first = wave(4320, f.digital_max, 0, true);
    const std::vector<int> second = wave(4320, f.digital_max, 2, true);
    const Temp_folder dir;
    write_edf(dir.path + "/" + f.file, f.filetype, 360, {first, second}, edf_annotations, f.physical_max,
              f.physical_min);
    expect_import(dir.path, f.first_args, "out", edf_beat_list, physical(first, f.gain, 0));
    expect_import(dir.path, f.second_args, "out", edf_beat_list, physical(second, f.gain, 0));
}

INSTANTIATE_TEST_SUITE_P(Files, EdfFiles, testing::ValuesIn(edf_files), testing::PrintToStringParamName());

// Signals at rates of their own: the chosen one's is the record's, and the
// beats fall on its samples.
TEST(EdfRecord, SignalsAtRatesOfTheirOwn)
{
    const std::vector<int> fast = wave(5000, 32767, 0, true);
    const std::vector<int> ecg = wave(3600, 32767, 1, true);
    const Temp_folder dir;
    write_edf(dir.path + "/rec.edf", EDFLIB_FILETYPE_EDFPLUS, 500, {fast, ecg}, {{1000, "N"}, {2500, "V"}},
              8191.75, -8192);
    expect_import(dir.path, "-c 2 -o out rec.edf", "out", "1 N 0 2.000 720\n2 V 0 5.000 1800\n",
                  physical(ecg, 4, 0));
}

// Without -b, "R-wave" is not a beat; with it, its beats get their own label,
// and a standard label can be given another. The last '=' starts the label,
// so that a text may hold one.
TEST(EdfRecord, BeatTextsOfTheUsersChoice)
{
    const std::vector<int> samples = wave(4320, 32767, 0, true);
    const Temp_folder dir;
    std::vector<Edf_annotation> annotations = edf_annotations;
    annotations.push_back({3500, "QRS=1"});
    write_edf(dir.path + "/rec.edf", EDFLIB_FILETYPE_EDFPLUS, 360, {samples}, annotations, 8191.75, -8192);
    const std::vector<float> values = physical(samples, 4, 0);
    expect_import(dir.path, "-o out rec.edf", "out",
                  "1 N 0 0.000 0\n2 N 0 0.278 100\n3 V 0 0.333 120\n4 A 0 5.556 2000\n5 N 0 11.111 4000\n",
                  values);
    expect_import(
        dir.path, "-b R-wave -b 'Sleep stage W=W' -b A=SV -b QRS=1=Q -o out rec.edf", "out",
        "1 N 0 0.000 0\n2 N 0 0.278 100\n3 V 0 0.333 120\n4 R-wave 0 2.778 1000\n5 SV 0 5.556 2000\n"
        "6 W 0 8.333 3000\n7 Q 0 9.722 3500\n8 N 0 11.111 4000\n",
        values);
}

// A beat's sample is its onset's, rounded; one in the signal's last
// half-sample is the last sample's. The beats go in the order of their
// onsets, also where two written out of order round to one sample.
TEST(EdfRecord, BeatSamplesFromTheirOnsets)
{
    const Temp_folder dir;
    write_edf(dir.path + "/rec.edf", EDFLIB_FILETYPE_EDFPLUS, 360, {wave(3600, 32767, 0, true)},
              {{0, "N"}, {4.32, "V"}, {3.6, "A"}, {3599.6, "V"}}, 8191.75, -8192);
    const Result result = import_in(dir.path, "-o out rec.edf");
    ASSERT_EQ(result.err, "");
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(read_file(dir.path + "/out/100.qrs"),
              "1 N 0 0.000 0\n2 A 0 0.010 4\n3 V 0 0.012 4\n4 V 0 9.999 3599\n");
}

// --resample: N samples become N x 360 / rate, rounded down, and each beat
// moves to its time x 360, rounded, a half up: from its own sample number or
// onset, where a time in seconds would land a hair off the half. Its time in
// the beat list is then its new sample's.
TEST(Resample, SampleCountAndBeatPositions)
{
    const Temp_folder dir;
    // MIT at 250 per second, 10 s: beats at 0, 0.5, 4.004 and 9.996 s.
    write_file(dir.path + "/slow.hea", "slow 1 250 2500\nslow.dat 16\n");
    write_file(dir.path + "/slow.dat", mit_signal_bytes(16, {wave(2500, 1000, 0, false)}));
    write_file(dir.path + "/slow.atr", mit_annotation_bytes({{0, 1}, {125, 1}, {1001, 5}, {2499, 1}}));
    // MIT at 128 per second, 60 s, whose 7680 samples the converter, fed
    // them at once, makes 21599.
    write_file(dir.path + "/low.hea", "low 1 128 7680\nlow.dat 16\n");
    write_file(dir.path + "/low.dat", mit_signal_bytes(16, {wave(7680, 1000, 0, false)}));
    write_file(dir.path + "/low.atr", mit_annotation_bytes({{0, 1}, {7679, 1}}));
    // MIT of 125 frames per second, two samples of the signal in each: 250
    // per second, 10 s; beats at frames.
    write_file(dir.path + "/frames.hea", "frames 1 125 1250\nframes.dat 16x2\n");
    write_file(dir.path + "/frames.dat", mit_signal_bytes(16, {wave(2500, 1000, 0, false)}, {}, {2}));
    write_file(dir.path + "/frames.atr", mit_annotation_bytes({{0, 1}, {125, 1}, {500, 5}, {1249, 1}}));
    // MIT without a frequency: 250 per second, 10 s.
    write_file(dir.path + "/default.hea", "default 1\ndefault.dat 16\n");
    write_file(dir.path + "/default.dat", mit_signal_bytes(16, {wave(2500, 1000, 0, false)}));
    write_file(dir.path + "/default.atr", mit_annotation_bytes({{0, 1}, {125, 1}, {1001, 5}, {2499, 1}}));
    // MIT at 720 per second, 2 s: beats at half-samples of 360 per second.
    write_file(dir.path + "/fast.hea", "fast 1 720 1440\nfast.dat 16\n");
    write_file(dir.path + "/fast.dat", mit_signal_bytes(16, {wave(1440, 1000, 0, false)}));
    write_file(dir.path + "/fast.atr", mit_annotation_bytes({{1, 1}, {13, 1}, {15, 5}}));
    // MIT at 257 per second, 5 s, whose 1800 samples a count in floating
    // point makes 1799.
    write_file(dir.path + "/odd.hea", "odd 1 257 1285\nodd.dat 16\n");
    write_file(dir.path + "/odd.dat", mit_signal_bytes(16, {wave(1285, 1000, 0, false)}));
    write_file(dir.path + "/odd.atr", mit_annotation_bytes({{0, 1}, {1284, 1}}));
    // MIT at 720 per second, 1441 samples, which become 720: a beat on the
    // last sample rounds to 720, past the end, and stays on the last one.
    write_file(dir.path + "/edge.hea", "edge 1 720 1441\nedge.dat 16\n");
    write_file(dir.path + "/edge.dat", mit_signal_bytes(16, {wave(1441, 1000, 0, false)}));
    write_file(dir.path + "/edge.atr", mit_annotation_bytes({{0, 1}, {1440, 5}}));
    // EDF+ at 500 per second, 10 s: beats at 0, 0.0875 (31.5 samples at 360
    // per second), 2, 2.468 and 9.998 s.
    write_edf(dir.path + "/slow.edf", EDFLIB_FILETYPE_EDFPLUS, 500, {wave(5000, 1000, 0, false)},
              {{0, "N"}, {43.75, "A"}, {1000, "N"}, {1234, "V"}, {4999, "N"}}, 8191.75, -8192);
    const struct {
        const char* record;
        const char* beat_list;
        std::size_t count;
    } cases[] = {
        {"slow.hea", "1 N 0 0.000 0\n2 N 0 0.500 180\n3 V 0 4.003 1441\n4 N 0 9.997 3599\n", 3600},
        {"slow.edf", "1 N 0 0.000 0\n2 A 0 0.089 32\n3 N 0 2.000 720\n4 V 0 2.467 888\n5 N 0 9.997 3599\n",
         3600},
        {"fast.hea", "1 N 0 0.003 1\n2 N 0 0.019 7\n3 V 0 0.022 8\n", 720},
        {"low.hea", "1 N 0 0.000 0\n2 N 0 59.992 21597\n", 21600},
        {"frames.hea", "1 N 0 0.000 0\n2 N 0 1.000 360\n3 V 0 4.000 1440\n4 N 0 9.992 3597\n", 3600},
        {"default.hea", "1 N 0 0.000 0\n2 N 0 0.500 180\n3 V 0 4.003 1441\n4 N 0 9.997 3599\n", 3600},
        {"odd.hea", "1 N 0 0.000 0\n2 N 0 4.997 1799\n", 1800},
        {"edge.hea", "1 N 0 0.000 0\n2 V 0 1.997 719\n", 720},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        const Result result = import_in(dir.path, std::string("--resample -o out ") + c.record);
        ASSERT_EQ(result.err, "");
        ASSERT_EQ(result.status, 0);
        EXPECT_EQ(read_file(dir.path + "/out/100.qrs"), c.beat_list);
        EXPECT_EQ(getline_lines(read_file(dir.path + "/out/100_extracted.dat")).size(), c.count);
    }
}

// Counts and times carried to another rate, against the same computed in
// whole numbers here: over every whole rate to 1024 per second and lengths
// to 5000, every whole-second length of a day at rates whose counts a
// floating-point product gets wrong, and binary fractions of rates.
TEST(Resample, CountsAndTimesExactly)
{
    for (long long rate = 1; rate <= 1024; ++rate) {
        for (long long count = 0; count <= 5000; ++count) {
            ASSERT_EQ(whole_samples(count, static_cast<double>(rate), 360), count * 360 / rate)
                << count << " at " << rate;
            ASSERT_EQ(nearest_sample(count, static_cast<double>(rate), 360),
                      (720 * count + rate) / (2 * rate))
                << count << " at " << rate;
        }
    }
    for (const long long rate : {83, 103, 161, 257, 500, 1000}) {
        for (long long seconds = 1; seconds <= 86400; ++seconds) {
            ASSERT_EQ(whole_samples(seconds * rate, static_cast<double>(rate), 360), seconds * 360)
                << seconds << " s at " << rate;
            ASSERT_EQ(nearest_sample(seconds * rate - 1, static_cast<double>(rate), 360),
                      (720 * (seconds * rate - 1) + rate) / (2 * rate))
                << seconds << " s at " << rate;
        }
    }
    // 128.5 and 0.75 per second; EDF+ onsets in 100 ns ticks, at 257 samples
    // per data record of 1 s, to the last tick of a day.
    for (long long count = 0; count <= 100000; count += 7) {
        ASSERT_EQ(whole_samples(count, 128.5, 360), count * 720 / 257);
        ASSERT_EQ(whole_samples(count, 0.75, 360), count * 480);
        ASSERT_EQ(nearest_sample(count, 128.5, 360), (1440 * count + 257) / 514);
    }
    for (long long onset = 86400LL * 10000000 - 100000; onset < 86400LL * 10000000; ++onset) {
        ASSERT_EQ(nearest_sample(onset, 1e7, 257), (514 * onset + 10000000) / 20000000) << onset;
    }
    EXPECT_EQ(nearest_sample(LLONG_MAX, 1, 360), LLONG_MAX);
    EXPECT_EQ(nearest_sample(LLONG_MAX, 0x1p-1000, 1), LLONG_MAX);
    EXPECT_EQ(nearest_sample(1, 0x1p1000, 1), 0);
}

// The usage text, as -h prints it.
std::string usage_text()
{
    const Temp_folder dir;
    return import_in(dir.path, "-h").out;
}

TEST(Usage, HelpOnStandardOutput)
{
    const Temp_folder dir;
    for (const char* option : {"-h", "--help"}) {
        const Result result = import_in(dir.path, option);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.rfind("usage: beat-amplitude-import [-c SIGNAL] [-a ANNOTATOR]", 0), 0U)
            << result.out;
    }
}

// A full disk says why the usage could not be written, as coreutils' tools
// do.
TEST(Usage, HelpToAFullDiskFails)
{
    const Temp_folder dir;
    const Result result = run_in(dir.path, "{ " + shell_quoted(IMPORT_PROGRAM) + " -h >/dev/full; }");
    EXPECT_EQ(result.err,
              "beat-amplitude-import: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(result.status, 1);
}

// Every file and folder below `dir`, with the regular files' contents.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    std::map<std::string, std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        entries[entry.path().string()] = entry.is_directory()      ? "<folder>"
                                         : entry.is_regular_file() ? read_file(entry.path().string())
                                                                   : "<not a regular file>";
    }
    return entries;
}

const std::vector<int> good_samples = wave(4000, 2047, 0, true);

const std::string good_header =
    "rec 1 360 4000\nrec.dat 212 200 12 0 0 " + std::to_string(mit_checksum(good_samples)) + " 0 ECG\n";

// Good records of each kind, and out/, which holds an earlier import.
void lay_out_records(const std::string& dir)
{
    write_file(dir + "/rec.hea", good_header);
    write_file(dir + "/rec.dat", mit_signal_bytes(212, {good_samples}));
    write_file(dir + "/rec.atr", mit_annotation_bytes(mit_annotations));
    write_file(dir + "/slow.hea", "slow 1 250 4000\nslow.dat 212\n");
    write_file(dir + "/slow.dat", mit_signal_bytes(212, {good_samples}));
    write_file(dir + "/slow.atr", mit_annotation_bytes(mit_annotations));
    const std::vector<int> edf_samples = wave(4320, 32767, 0, true);
    write_edf(dir + "/rec.edf", EDFLIB_FILETYPE_EDFPLUS, 360, {edf_samples, edf_samples}, edf_annotations,
              8191.75, -8192);
    write_edf(dir + "/slow.edf", EDFLIB_FILETYPE_EDFPLUS, 500, {wave(5000, 32767, 0, true)}, {{0, "N"}},
              8191.75, -8192);
    fs::create_directory(dir + "/out");
    write_file(dir + "/out/100.qrs", "1 N 0 0.000 0\n");
    write_file(dir + "/out/100_extracted.dat", "0.5\n");
}

// Changes to the good records.
std::function<void(const std::string&)> replace(const std::string& name, const std::string& content)
{
    return [=](const std::string& dir) { write_file(dir + "/" + name, content); };
}

std::function<void(const std::string&)> remove(const std::string& name)
{
    return [=](const std::string& dir) { fs::remove_all(dir + "/" + name); };
}

std::function<void(const std::string&)> cut(const std::string& name, std::size_t size)
{
    return [=](const std::string& dir) { fs::resize_file(dir + "/" + name, size); };
}

std::function<void(const std::string&)> overwrite(const std::string& name, std::size_t at,
                                                  const std::string& bytes)
{
    return [=](const std::string& dir) {
        std::string content = read_file(dir + "/" + name);
        content.replace(at, bytes.size(), bytes);
        write_file(dir + "/" + name, content);
    };
}

std::function<void(const std::string&)> make_folder(const std::string& name)
{
    return [=](const std::string& dir) {
        fs::remove_all(dir + "/" + name);
        fs::create_directories(dir + "/" + name + "/inside");
    };
}

std::function<void(const std::string&)> link(const std::string& name, const std::string& target)
{
    return [=](const std::string& dir) {
        fs::remove(dir + "/" + name);
        fs::create_symlink(target, dir + "/" + name);
    };
}

// rec.dat moved to data.dat, and in its place a link to it, which goes up
// out of the folder and back into it, or not.
std::function<void(const std::string&)> signal_through_a_link(bool up_and_back)
{
    return [=](const std::string& dir) {
        fs::rename(dir + "/rec.dat", dir + "/data.dat");
        const fs::path up = fs::path("..") / fs::path(dir).filename();
        fs::create_symlink(up_and_back ? up / "data.dat" : fs::path("data.dat"), dir + "/rec.dat");
    };
}

// The header's signal file in signals/, a link to `target` (the folder
// itself where empty).
std::function<void(const std::string&)> signals_in_a_link(const std::string& target)
{
    return [=](const std::string& dir) {
        write_file(dir + "/rec.hea", "rec 1 360 4000\nsignals/rec.dat 212\n");
        fs::create_directory_symlink(target.empty() ? dir : target, dir + "/signals");
    };
}

std::function<void(const std::string&)> make_fifo(const std::string& name)
{
    return [=](const std::string& dir) {
        fs::remove(dir + "/" + name);
        ASSERT_EQ(mkfifo((dir + "/" + name).c_str(), 0666), 0);
    };
}

std::string word_bytes(std::initializer_list<unsigned> words)
{
    std::string bytes;
    for (const unsigned word : words) {
        bytes += static_cast<char>(word & 0xffU);
        bytes += static_cast<char>(word >> 8U);
    }
    return bytes;
}

// An EDF+ file written here field by field, so that its header can hold
// what EDFlib's writer would not: `records` data records of `duration`
// seconds (its header's text), each of one ECG sample and a time-keeping
// annotation, and a beat half a second in.
std::string edf_plus_bytes(long long records, const std::string& duration)
{
    const auto field = [](std::string text, std::size_t size) {
        text.resize(size, ' ');
        return text;
    };
    const auto fields = [&](const std::string& ecg, const std::string& annotations, std::size_t size) {
        return field(ecg, size) + field(annotations, size);
    };
    std::string bytes = field("0", 8) + field("X X X X", 80) + field("Startdate 01-JAN-2000 X X X", 80) +
                        "01.01.0000.00.00" + field("768", 8) + field("EDF+C", 44) +
                        field(std::to_string(records), 8) + field(duration, 8) + field("2", 4);
    bytes += fields("ECG", "EDF Annotations", 16) + fields("", "", 80) + fields("uV", "", 8) +
             fields("-8192", "-1", 8) + fields("8191", "1", 8) + fields("-32768", "-32768", 8) +
             fields("32767", "32767", 8) + fields("", "", 80) + fields("1", "16", 8) + fields("", "", 32);
    const long long seconds = std::stoll(duration);
    for (long long k = 0; k < records; ++k) {
        std::string annotation = "+" + std::to_string(k * seconds) + "\x14\x14" + std::string(1, '\0');
        if (k == 0) {
            annotation += "+0.5\x14N\x14" + std::string(1, '\0');
        }
        annotation.resize(32, '\0');
        bytes += std::string(2, '\0') + annotation;
    }
    return bytes;
}

struct Failure {
    std::string name;
    std::string args;
    int status;
    std::string message; // stderr's first line after "beat-amplitude-import: "; a usage error's usage follows
    std::function<void(const std::string&)> damage = {};
    std::string before = {}; // shell commands run before the import, in its shell
};

void PrintTo(const Failure& c, std::ostream* os)
{
    *os << c.name;
}

// Shell words that load the fault shim (tests/fault_shim.cpp) into the
// import with the given knobs: "SHIM_FAIL_RENAME=2", say. LD_PRELOAD splits
// its list at spaces and colons and knows no quoting, so the shim goes in as
// a descriptor the shell opens and the import inherits, named by a path free
// of both whatever the build folder's path holds.
std::string with_faults(const std::string& knobs)
{
    return "exec 9<" + shell_quoted(FAULT_SHIM) + "; export LD_PRELOAD=/proc/self/fd/9 " + knobs + "; ";
}

// The same for a knob that stops the import with SIGTERM, which then ends
// the shell too, so that it says nothing of it.
std::string with_stop(const std::string& knobs)
{
    return with_faults(knobs) + "exec ";
}

std::string reason(int error)
{
    return std::strerror(error);
}

// Record 100 beside the good one, with the annotation file `annotator`.
std::function<void(const std::string&)> record_100(const std::string& annotator)
{
    return [=](const std::string& dir) {
        write_file(dir + "/100.hea", good_header);
        write_file(dir + "/100." + annotator, mit_annotation_bytes(mit_annotations));
    };
}

const int good_checksum = mit_checksum(good_samples);
// The EDF+ files hold a header record and one per signal, two and eight for
// the annotations, of 256 bytes each.
constexpr std::size_t edf_header_size = std::size_t{256} * 11;
// The first signal's physical maximum: after the header record's 256 bytes,
// each signal's label (16), transducer (80), dimension (8) and physical
// minimum (8).
constexpr std::size_t edf_physical_maximum = 256 + std::size_t{10} * (16 + 80 + 8 + 8);
// The second signal's physical minimum: the ten minima lie just before the
// maxima.
constexpr std::size_t edf_second_physical_minimum = edf_physical_maximum - std::size_t{10} * 8 + 8;

const Failure failures[] = {
    {"NoRecord", "-o out", 2, "no record given"},
    {"TwoRecords", "-o out rec.hea rec.edf", 2, "one record expected, not 2"},
    {"SignalChoiceZero", "-c 0 -o out rec.hea", 2,
     "-c '0': a signal number from 1, or a signal's name, expected"},
    {"SignalChoiceEmpty", "-c '' -o out rec.hea", 2,
     "-c '': a signal number from 1, or a signal's name, expected"},
    {"SignalChoiceTooLarge", "-c 99999999999 -o out rec.hea", 2,
     "-c '99999999999': a signal number from 1, or a signal's name, expected"},
    {"UnknownOption", "-x -o out rec.hea", 2, "unknown option -x"},
    {"UnknownLongOption", "--fast -o out rec.hea", 2, "unknown option '--fast'"},
    {"ArgumentToResample", "--resample=1 -o out rec.hea", 2, "option '--resample=1' takes no argument"},
    {"ArgumentToHelpAfterTheRecord", "-o out rec.hea --he=x", 2, "option '--he=x' takes no argument"},
    {"MissingArgument", "rec.hea -o", 2, "option -o needs an argument"},
    {"AnnotatorWithASlash", "-a ../rec.atr -o out rec.hea", 2, "-a '../rec.atr': an annotator name expected"},
    {"AnnotatorEmpty", "-a '' -o out rec.hea", 2, "-a '': an annotator name expected"},
    {"AnnotatorForEdf", "-a qrs -o out rec.edf", 2,
     "-a is for MIT records, and rec.edf is not an MIT record (NAME or NAME.hea)"},
    {"BeatTextForMit", "-b X -o out rec.hea", 2, "-b is for EDF+/BDF+ files, and rec.hea is an MIT header"},
    {"BeatTextForMitByName", "-b X -o out rec", 2, "-b is for EDF+/BDF+ files, and rec.hea is an MIT header"},
    {"BeatLabelOfTwoWords", "-b 'R wave' -o out rec.edf", 2,
     "-b 'R wave': a text and a label of one word expected"},

    {"HeaderMissing", "-o out none.hea", 1, "none.hea: " + reason(ENOENT)},
    {"SignalFileGiven", "-o out rec.dat", 1,
     "rec.dat: an MIT signal file; give the record's header, rec.hea, or its name, rec"},
    {"NameOfNoRecord", "-o out none", 1, "none: " + reason(ENOENT)},
    {"HeaderIsAFolder", "-o out rec.hea", 1, "rec.hea: " + reason(EISDIR), make_folder("rec.hea")},
    {"HeaderIsAFifo", "-o out rec.hea", 1, "rec.hea: not a regular file", make_fifo("rec.hea")},
    {"HeaderEmpty", "-o out rec.hea", 1, "rec.hea: no record line", replace("rec.hea", "# only a comment\n")},
    {"SegmentMissing", "-o out rec.hea", 1, "rec_1.hea: " + reason(ENOENT),
     replace("rec.hea", "rec/2 1 360 4000\nrec_1 2000\nrec_2 2000\n")},
    {"SegmentsListedShort", "-o out rec.hea", 1, "rec.hea: names 3 segments but lists 2",
     replace("rec.hea", "rec/3 1 360 4000\nrec_1 2000\nrec_2 2000\n")},
    {"SegmentOutsideTheFolder", "-o out rec.hea", 1,
     "rec.hea:2: segment '../rec' is outside the record's folder",
     replace("rec.hea", "rec/1 1 360 4000\n../rec 4000\n")},
    {"SegmentsTooLong", "-o out rec.hea", 1, "rec.hea:4: more frames than a record can hold",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec/3 1 360\nrec_1 4000\n~ 1000\n~ 9223372036854775807\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 4000\nrec.dat 212\n");
     }},
    {"OnlyNullSegments", "-o out rec.hea", 1, "rec.hea: no segment holds a signal",
     replace("rec.hea", "rec/2 1 360 4000\n~ 2000\n~ 2000\n")},
    {"SegmentOfSegments", "-o out rec.hea", 1, "seg.hea: a segment of segments is not supported",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec/2 1 360 4000\nrec_1 2000\nseg 2000\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 2000\nrec.dat 212\n");
         write_file(dir + "/seg.hea", "seg/1 1 360 2000\nrec_1 2000\n");
     }},
    {"SegmentAtAnotherRate", "-o out rec.hea", 1, "rec_2.hea: 250 frames per second, not the record's 360",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec/2 1 360 4000\nrec_1 2000\nrec_2 2000\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 2000\nrec.dat 212\n");
         write_file(dir + "/rec_2.hea", "rec_2 1 250 2000\nrec.dat 212\n");
     }},
    {"SegmentWithOtherFrames", "-o out rec.hea", 1, "rec_2.hea:2: 2 samples per frame, not the record's 1",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec/2 1 360 4000\nrec_1 2000\nrec_2 1000\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 2000\nrec.dat 212\n");
         write_file(dir + "/rec_2.hea", "rec_2 1 360 1000\nrec.dat 212x2\n");
     }},
    {"FixedLayoutSegmentWithoutTheSignal", "-c 2 -o out rec.hea", 1,
     "rec_2.hea: no signal 2; the record has 1",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec/2 2 360 4000\nrec_1 2000\nrec_2 2000\n");
         write_file(dir + "/rec_1.hea", "rec_1 2 360 2000\nrec.dat 212\nrec.dat 212\n");
         write_file(dir + "/rec_2.hea", "rec_2 1 360 2000\nrec.dat 212\n");
     }},
    {"VariableLayoutWithoutTheSignal", "-c V5 -o out rec.hea", 1,
     "rec_layout.hea: no signal named 'V5'; the record's signals are 'II', 'V'",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec/2 2 360 4000\nrec_layout 0\nrec_1 4000\n");
         write_file(dir + "/rec_layout.hea",
                    "rec_layout 2 360 0\n~ 0 200 12 0 0 0 0 II\n~ 0 200 12 0 0 0 0 V\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 4000\nrec.dat 212 200 12 0 0 0 0 II\n");
     }},
    {"UnknownFormat", "-o out rec.hea", 1, "rec.hea:2: signal format 999 is not supported",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 999\n")},
#ifdef BEAT_AMPLITUDE_FLAC
    {"NotAFlacStream", "-o out rec.hea", 1, "rec.dat: not a FLAC stream, or a damaged one",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 516\n")},
    {"FlacOfOtherChannels", "-o out rec.hea", 1,
     "rec.dat: a FLAC stream of 2 channels, not the 1 signals of the header",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec 1 360 4000\nrec.dat 516\n");
         write_file(dir + "/rec.dat", mit_flac_bytes(16, {good_samples, good_samples}));
     }},
    {"FlacOfOtherBits", "-o out rec.hea", 1, "rec.dat: a FLAC stream of 16-bit samples, not the format's 24",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec 1 360 4000\nrec.dat 524\n");
         write_file(dir + "/rec.dat", mit_flac_bytes(16, {good_samples}));
     }},
    {"FlacCutShort", "-o out rec.hea", 1, "rec.dat: holds 4000 frames, not the 5000 of the header",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec 1 360 5000\nrec.dat 516\n");
         write_file(dir + "/rec.dat", mit_flac_bytes(16, {good_samples}));
     }},
#else
    {"FlacWithoutLibFlac", "-o out rec.hea", 1,
     "rec.hea:2: signal format 516 needs libFLAC, which this build lacks",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 516\n")},
#endif
    {"DamagedFormatField", "-o out rec.hea", 1, "rec.hea:2: bad signal format '212q'",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 212q\n")},
    {"DamagedGain", "-o out rec.hea", 1, "rec.hea:2: bad ADC gain '2OO/mV'",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 212 2OO/mV\n")},
    {"DamagedSampleCount", "-o out rec.hea", 1, "rec.hea:1: bad number of samples '4k'",
     replace("rec.hea", "rec 1 360 4k\nrec.dat 212\n")},
    {"InfiniteFrequency", "-o out rec.hea", 1, "rec.hea:1: bad sampling frequency 'inf'",
     replace("rec.hea", "rec 1 inf 4000\nrec.dat 212\n")},
    {"BeatTimesCountFrames", "-o out rec.hea", 1,
     "rec.atr: beat at sample 7800 is past the signal's end (4000 samples)",
     replace("rec.hea", "rec 1 180 2000\nrec.dat 212x2\n")},
    {"MoreSignalsThanDescribed", "-o out rec.hea", 1, "rec.hea: names 3 signals but describes 1",
     replace("rec.hea", "rec 3 360 4000\nrec.dat 212\n")},
    {"TooManySamplesInAFrame", "-o out rec.hea", 1, "rec.hea:3: too many samples in a frame",
     replace("rec.hea", "rec 2 360 4000\nrec.dat 212x2147483647\nrec.dat 212\n")},
    {"ChecksumOfZeroThatDoesNotMatch", "-o out rec.hea", 1,
     "rec.hea:2: checksum 0 does not match the samples' " + std::to_string(good_checksum),
     replace("rec.hea", "rec 1 360 4000\nrec.dat 212 200 12 0 0 0 0 ECG\n")},
    {"NoSuchSignal", "-c 2 -o out rec.hea", 1, "rec.hea: no signal 2; the record has 1"},
    {"NoSignalOfThatName", "-c 1x -o out rec.hea", 1,
     "rec.hea: no signal named '1x'; the record's signals are 'ECG'"},
    // A name in a message is cut after 40 bytes, and its bytes outside
    // printable ASCII are written out.
    {"SignalNameOf40Bytes", "-c " + std::string(40, 'a') + " -o out rec.hea", 1,
     "rec.hea: no signal named '" + std::string(40, 'a') + "'; the record's signals are 'ECG'"},
    {"SignalNameOf41Bytes", "-c " + std::string(41, 'a') + " -o out rec.hea", 1,
     "rec.hea: no signal named '" + std::string(40, 'a') + "...'; the record's signals are 'ECG'"},
    {"SignalNameOutsidePrintableAscii", "-c '\303\251~\177' -o out rec.hea", 1,
     "rec.hea: no signal named '\\303\\251~\\177'; the record's signals are 'ECG'"},
    {"TwoSignalsOfThatName", "-c 'ECG lead I' -o out rec.hea", 1,
     "rec.hea: 2 signals named 'ECG lead I'; the record's signals are 'ECG lead I', 'ECG lead I', 'ECG "
     "lead "
     "II'",
     replace("rec.hea", "rec 3 360\nrec.dat 212 200 12 0 0 0 0 ECG lead I\nrec.dat 212 200 12 0 0 0 0 ECG "
                        "lead I \nrec.dat 212 200 12 0 0 0 0 ECG lead II\n")},
    {"NameOfASignalWithoutDescriptions", "-c ECG -o out rec.hea", 1,
     "rec.hea: no signal named 'ECG'; the record's signals are ''",
     replace("rec.hea", "rec 1 360\nrec.dat 212\n")},
    {"BillionSamples", "-o out rec.hea", 1, "rec.dat: holds 4000 frames, not the 1000000000 of the header",
     replace("rec.hea", "rec 1 360 1000000000\nrec.dat 212\n")},
    {"SignalCutShort", "-o out rec.hea", 1, "rec.dat: holds 2000 frames, not the 4000 of the header",
     cut("rec.dat", 3000)},
    {"SignalEmpty", "-o out rec.hea", 1, "rec.dat: holds no samples",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec 1 360\nrec.dat 212\n");
         write_file(dir + "/rec.dat", "");
     }},
    {"SignalMissing", "-o out rec.hea", 1, "rec.dat: " + reason(ENOENT), remove("rec.dat")},
    {"SignalIsAFifo", "-o out rec.hea", 1, "rec.dat: not a regular file", make_fifo("rec.dat")},
    {"SignalOnStandardInput", "-o out rec.hea", 1, "rec.hea:2: a signal on standard input is not supported",
     replace("rec.hea", "rec 1 360\n- 212\n")},
    {"SignalsOfAFileInTwoFormats", "-o out rec.hea", 1,
     "rec.hea:3: the signals of rec.dat differ in format or byte offset",
     replace("rec.hea", "rec 2 360\nrec.dat 212\nrec.dat 16\n")},
    {"SignalsOfAFileAtTwoByteOffsets", "-o out rec.hea", 1,
     "rec.hea:3: the signals of rec.dat differ in format or byte offset",
     replace("rec.hea", "rec 2 360\nrec.dat 212\nrec.dat 212+6\n")},
    {"SignalFileAbsolute", "-o out rec.hea", 1,
     "rec.hea:2: signal file '/etc/passwd' is outside the record's folder",
     replace("rec.hea", "rec 1 360\n/etc/passwd 80\n")},
    {"SignalFileInAFolderAbove", "-o out rec.hea", 1,
     "rec.hea:2: signal file '../../../../../../../../etc/passwd' is outside the record's folder",
     replace("rec.hea", "rec 1 360\n../../../../../../../../etc/passwd 80\n")},
    {"SignalFileThroughAFolderAbove", "-o out rec.hea", 1,
     "rec.hea:2: signal file 'signals/../../rec.dat' is outside the record's folder",
     replace("rec.hea", "rec 1 360 4000\nsignals/../../rec.dat 212\n")},
    {"ChecksumMismatch", "-o out rec.hea", 1,
     "rec.hea:2: checksum " + std::to_string(good_checksum + 1) + " does not match the samples' " +
         std::to_string(good_checksum),
     replace("rec.hea",
             "rec 1 360 4000\nrec.dat 212 200 12 0 0 " + std::to_string(good_checksum + 1) + " 0 ECG\n")},
    {"AnnotationsMissing", "-o out rec.hea", 1, "rec.atr: " + reason(ENOENT), remove("rec.atr")},
    {"AnnotationsAreAFifo", "-o out rec.hea", 1, "rec.atr: not a regular file", make_fifo("rec.atr")},
    {"NoSuchAnnotator", "-a qrs -o out rec.hea", 1, "rec.qrs: " + reason(ENOENT)},
    {"AnnotationsCutInASkip", "-o out rec.hea", 1, "rec.atr: ends inside a SKIP entry at byte 2",
     replace("rec.atr", word_bytes({1U << 10U, 59U << 10U, 0}))},
    {"AnnotationsCutInAnAux", "-o out rec.hea", 1, "rec.atr: ends inside an AUX entry at byte 2",
     replace("rec.atr", word_bytes({1U << 10U, 63U << 10U | 6U, 0x4141}))},
    {"AnnotationsCutInAWord", "-o out rec.hea", 1, "rec.atr: ends inside a word at byte 2",
     replace("rec.atr", word_bytes({1U << 10U}) + "\x04")},
    {"UndefinedAnnotationCode", "-o out rec.hea", 1, "rec.atr: undefined annotation code 52 at byte 2",
     replace("rec.atr", word_bytes({1U << 10U, 52U << 10U | 5U, 0}))},
    {"BeatBeforeTheStart", "-o out rec.hea", 1, "rec.atr: beat before the record's start at byte 8",
     replace("rec.atr", word_bytes({1U << 10U | 5U, 59U << 10U, 0xffff, 0xfff0, 1U << 10U, 0}))},
    {"BeatRightAfterTheDefinitions", "-o out rec.hea", 1,
     "rec.atr: beat before the record's start at byte 12",
     replace("rec.atr",
             word_bytes({22U << 10U, 63U << 10U | 2U, 0x2323, 59U << 10U, 0xffff, 0xffff, 1U << 10U, 0}))},
    {"BadTimeResolution", "-o out rec.hea", 1,
     "rec.atr: bad time resolution '## time resolution: fast' at byte 2",
     replace("rec.atr", mit_annotation_bytes({{0, 1}}, {"## time resolution: fast"}))},
    {"TimeResolutionZero", "-o out rec.hea", 1,
     "rec.atr: bad time resolution '## time resolution: 0' at byte 2",
     replace("rec.atr", mit_annotation_bytes({{0, 1}}, {"## time resolution: 0"}))},
    {"NoBeats", "-o out rec.hea", 1, "rec.atr: no beat annotations among its 2",
     replace("rec.atr", mit_annotation_bytes({{0, 28, 0, 0, 0, "(N"}, {100, 14}}))},
    {"BeatPastTheSignal", "-o out rec.hea", 1,
     "rec.atr: beat at sample 4000 is past the signal's end (4000 samples)",
     replace("rec.atr", mit_annotation_bytes({{0, 1}, {4000, 1}}))},
    {"MitAtAnotherRate", "-o out slow.hea", 1,
     "slow.hea: sampled at 250 Hz; the measurement needs 360 samples per second (use --resample)"},
    {"MitWithoutAFrequency", "-o out rec.hea", 1,
     "rec.hea: sampled at 250 Hz; the measurement needs 360 samples per second (use --resample)",
     replace("rec.hea", "rec 1\nrec.dat 212\n")},

    {"EdfMissing", "-o out none.edf", 1, "none.edf: " + reason(ENOENT)},
    {"EdfHeaderDamaged", "-o out rec.edf", 1, "rec.edf: not an EDF+ or BDF+ file, or a damaged one",
     overwrite("rec.edf", 168, std::string(40, '#'))},
    {"EdfCutShort", "-o out rec.edf", 1, "rec.edf: not an EDF+ or BDF+ file, or a damaged one",
     [](const std::string& dir) {
         fs::resize_file(dir + "/rec.edf", fs::file_size(dir + "/rec.edf") - 100);
     }},
    {"EdfHeaderOnly", "-o out rec.edf", 1, "rec.edf: not an EDF+ or BDF+ file, or a damaged one",
     cut("rec.edf", edf_header_size)},
    {"EdfWrongRecordCount", "-o out rec.edf", 1, "rec.edf: not an EDF+ or BDF+ file, or a damaged one",
     overwrite("rec.edf", 236, "13      ")},
    {"EdfIsAFifo", "-o out rec.edf", 1, "rec.edf: not a regular file", make_fifo("rec.edf")},
    {"EdfEmpty", "-o out rec.edf", 1, "rec.edf: too short for an EDF+ or BDF+ header", cut("rec.edf", 0)},
    {"EdfByteShortOfAHeaderRecord", "-o out rec.edf", 1, "rec.edf: too short for an EDF+ or BDF+ header",
     cut("rec.edf", 255)},
    {"EdfNoSuchSignal", "-c 3 -o out rec.edf", 1, "rec.edf: no signal 3; the record has 2"},
    {"EdfNoSignalOfThatName", "-c 'ECG V5' -o out rec.edf", 1,
     "rec.edf: no signal named 'ECG V5'; the record's signals are 'ECG I', 'ECG II'"},
    {"EdfNoBeats", "-o out slow.edf", 1, "slow.edf: no beat annotations among its 1",
     [](const std::string& dir) {
         write_edf(dir + "/slow.edf", EDFLIB_FILETYPE_EDFPLUS, 360, {wave(3600, 100, 0, false)},
                   {{0, "Noise"}}, 8191.75, -8192);
     }},
    {"EdfBeatPastTheSignal", "-o out slow.edf", 1,
     "slow.edf: beat annotation 'V' at 10.0000 s is outside the signal (0 to 10.0000 s)",
     [](const std::string& dir) {
         write_edf(dir + "/slow.edf", EDFLIB_FILETYPE_EDFPLUS, 360, {wave(3600, 100, 0, false)},
                   {{0, "N"}, {3600, "V"}}, 8191.75, -8192);
     }},
    {"ResampleFromTooLowARate", "--resample -o out rec.hea", 1,
     "rec.hea: cannot resample from 1 Hz; libsamplerate converts by a factor of 256 at most",
     replace("rec.hea", "rec 1 1 4000\nrec.dat 212\n")},
    {"TooShortToResample", "--resample -o out rec.hea", 1, "rec.hea: too short to resample",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec 1 720 1\nrec.dat 212\n");
         write_file(dir + "/rec.atr", mit_annotation_bytes({{0, 1}}));
     }},
    {"EdfPhysicalMaximumInfinite", "-o out rec.edf", 1,
     "rec.edf: signal 1: physical maximum inf is out of range",
     overwrite("rec.edf", edf_physical_maximum, "1e999   ")},
    {"EdfPhysicalMaximumBeyondSinglePrecision", "-o out rec.edf", 1,
     "rec.edf: signal 1: physical maximum 1e+300 is out of range",
     overwrite("rec.edf", edf_physical_maximum, "1e300   ")},
    {"EdfPhysicalMinimumBeyondSinglePrecision", "-c 2 -o out rec.edf", 1,
     "rec.edf: signal 2: physical minimum -1e+39 is out of range",
     overwrite("rec.edf", edf_second_physical_minimum, "-1e39   ")},
    {"EdfSignalTooLong", "-o out long.edf", 1,
     "long.edf: 10000 data records of 99999999.0000 s are too long a signal",
     replace("long.edf", edf_plus_bytes(10000, "99999999"))},
    {"EdfDiscontinuous", "-o out rec.edf", 1,
     "rec.edf: a discontinuous record (EDF+D or BDF+D) is not supported", overwrite("rec.edf", 192, "EDF+D")},
    {"EdfAtAnotherRate", "-o out slow.edf", 1,
     "slow.edf: sampled at 500 Hz; the measurement needs 360 samples per second (use --resample)"},

    {"OutputFolderIsAFile", "-o rec.dat rec.hea", 1, "rec.dat: " + reason(ENOTDIR)},
    {"BeatListIsAFolder", "-o out rec.hea", 1, "out/100.qrs: " + reason(EISDIR), make_folder("out/100.qrs")},
    {"SignalFileIsAFolder", "-o out rec.hea", 1, "out/100_extracted.dat: " + reason(EISDIR),
     make_folder("out/100_extracted.dat")},
    // 4 KiB, less than the signal's text.
    {"SignalFileOverTheSizeLimit",
     "-o out rec.hea",
     1,
     "out/100_extracted.dat: " + reason(EFBIG),
     {},
     "ulimit -f 8; "},
    {"FolderMadeForAFailedImport",
     "-o new/sub rec.hea",
     1,
     "new/sub/100_extracted.dat: " + reason(EFBIG),
     {},
     "ulimit -f 8; "},

    // The outputs are the record's own files: its annotations (record 100
    // with -a qrs), its signal file, or a hard link to one of them.
    {"OutputIsTheAnnotationFile", "-a qrs 100.hea", 1, "100.qrs: is one of the record's own files",
     record_100("qrs")},
    {"OutputIsTheSignalFile", "rec.hea", 1, "100_extracted.dat: is one of the record's own files",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec 1 360 4000\n100_extracted.dat 212\n");
         fs::copy_file(dir + "/rec.dat", dir + "/100_extracted.dat");
     }},
    {"OutputIsALinkToTheRecord", "-o out rec.hea", 1, "out/100.qrs: is one of the record's own files",
     [](const std::string& dir) {
         fs::remove(dir + "/out/100.qrs");
         fs::create_hard_link(dir + "/rec.atr", dir + "/out/100.qrs");
     }},

    // Putting the pair in place: each rename that can fail fails, with the
    // exchange of two names and without it, where the old file is moved
    // aside first (renames 2 and 5) and the new one put in its place (3, 6).
    {"SecondExchangeFails",
     "-o out rec.hea",
     1,
     "out/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_FAIL_RENAME=2")},
    {"FirstExchangeFails",
     "-o out rec.hea",
     1,
     "out/100_extracted.dat: " + reason(EIO),
     {},
     with_faults("SHIM_FAIL_RENAME=1")},
    {"FirstExchangeFailsInAFolderGivenWithASlash",
     "-o out/ rec.hea",
     1,
     "out/100_extracted.dat: " + reason(EIO),
     {},
     with_faults("SHIM_FAIL_RENAME=1")},
    {"WithoutExchangeFirstMoveFails",
     "-o out rec.hea",
     1,
     "out/100_extracted.dat: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=2")},
    {"WithoutExchangeFirstPlacingFails",
     "-o out rec.hea",
     1,
     "out/100_extracted.dat: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=3")},
    {"WithoutExchangeSecondMoveFails",
     "-o out rec.hea",
     1,
     "out/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=5")},
    {"WithoutExchangeSecondPlacingFails",
     "-o out rec.hea",
     1,
     "out/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=6")},
    {"WithoutExchangeIntoANewFolder",
     "-o new rec.hea",
     1,
     "new/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=4")},
    // Into a new folder with the exchange, where the first file is taken
    // back by a rename (5) of the one it made.
    {"IntoANewFolderSecondPlacingFails",
     "-o new rec.hea",
     1,
     "new/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_FAIL_RENAME=4")},
    // A mode that cannot be set for another reason than a file system
    // without modes: the temporary file goes, and the folder made for it.
    {"ModeCannotBeSet", "-o new rec.hea", 1, "new/100_extracted.dat: " + reason(EIO), {},
     with_faults("SHIM_FAIL_FCHMOD=EIO")},
    // A system without renameat2 at all puts the pair in place as one
    // without the exchange.
    {"WithoutRenameat2SecondPlacingFails",
     "-o out rec.hea",
     1,
     "out/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=ENOSYS SHIM_FAIL_RENAME=6")},
    // A stop signal as the files are written: they are removed, and so is
    // the folder made for them; the signal ends the import.
    {"StopWhileWriting", "-o new/sub rec.hea", 128 + SIGTERM, "", {}, with_stop("SHIM_STOP_AT_WRITE=1")},
    {"StopWhileWritingTheBeats", "-o out rec.hea", 128 + SIGTERM, "", {}, with_stop("SHIM_STOP_AT_WRITE=2")},
    // A stop as the second file fails to go in place comes once the first is
    // taken back.
    {"StopAsTheSecondFails",
     "-o out rec.hea",
     128 + SIGTERM,
     "",
     {},
     with_stop("SHIM_REFUSE_EXCHANGE=1 SHIM_STOP_AT_RENAME=4 SHIM_FAIL_RENAME=6")},

    // A header line too long to be one, here a comment, which the header's
    // lines before the signals' may be: read line by line, in bounded memory.
    {"HeaderLineTooLong", "-o out rec.hea", 1, "rec.hea:2: a line longer than 65536 bytes",
     replace("rec.hea", "# a comment\n#" + std::string(65536, 'x') + "\n" + good_header)},
    {"HeaderLineJustShortEnough", "-o out rec.hea", 1,
     "rec.hea:4: checksum " + std::to_string(good_checksum + 1) + " does not match the samples' " +
         std::to_string(good_checksum),
     replace("rec.hea", "# a comment\n#" + std::string(65535, 'x') +
                            "\nrec 1 360 4000\nrec.dat 212 200 12 0 0 " + std::to_string(good_checksum + 1) +
                            "\n")},
    // The same length in the last line, which ends without a line break.
    {"LastHeaderLineJustShortEnoughWithoutABreak", "-o out rec.hea", 1,
     "rec.hea:2: checksum " + std::to_string(good_checksum + 1) + " does not match the samples' " +
         std::to_string(good_checksum),
     [](const std::string& dir) {
         std::string line = "rec.dat 212 200 12 0 0 " + std::to_string(good_checksum + 1) + " 0 ECG";
         line.resize(65536, 'x');
         write_file(dir + "/rec.hea", "rec 1 360 4000\n" + line);
     }},

    // A signal file cut while it is read, inside a group of format 212.
    {"SignalCutWhileRead",
     "-o out rec.hea",
     1,
     "rec.dat: cut short at byte 1001 while it was read",
     {},
     with_faults("SHIM_READ_LIMIT=1001")},
    // The same after a byte offset: the byte is counted from the file's start.
    {"SignalAfterAnOffsetCutWhileRead",
     "-o out rec.hea",
     1,
     "rec.dat: cut short at byte 1001 while it was read",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec 1 360 4000\nrec.dat 212+7\n");
         write_file(dir + "/rec.dat", "offset!" + mit_signal_bytes(212, {good_samples}));
     },
     with_faults("SHIM_READ_LIMIT=1001")},

    // Links in the record's folder that lead out of it: as the signal file,
    // as a folder on its path, as the annotation file; and where the system
    // has no openat2, any link in the folder.
    {"SignalFileIsALinkOutside", "-o out rec.hea", 1,
     "rec.dat: leads outside the record's folder through a symbolic link", link("rec.dat", "/etc/passwd")},
    {"SignalFolderIsALinkOutside", "-o out rec.hea", 1,
     "signals/rec.dat: leads outside the record's folder through a symbolic link", signals_in_a_link("")},
    {"SignalFileIsALinkUpAndBack", "-o out rec.hea", 1,
     "rec.dat: leads outside the record's folder through a symbolic link", signal_through_a_link(true)},
    {"AnnotationFileIsALinkOutside", "-o out rec.hea", 1,
     "rec.atr: leads outside the record's folder through a symbolic link", link("rec.atr", "/etc/passwd")},
    {"LinkInsideWithoutOpenat2", "-o out rec.hea", 1,
     "rec.dat: reached through a symbolic link, which this system cannot check", signal_through_a_link(false),
     with_faults("SHIM_NO_OPENAT2=1")},
    {"LinkInsideWhereOpenat2IsFiltered", "-o out rec.hea", 1,
     "rec.dat: reached through a symbolic link, which this system cannot check", signal_through_a_link(false),
     with_faults("SHIM_NO_OPENAT2=EPERM")},
    {"FolderLinkInsideWithoutOpenat2", "-o out rec.hea", 1,
     "signals/rec.dat: reached through a symbolic link, which this system cannot check",
     signals_in_a_link("."), with_faults("SHIM_NO_OPENAT2=1")},
    {"NulInASignalFileName", "-o out rec.hea", 1,
     "rec.hea:2: signal file name 'rec.d\\000at' holds a NUL byte",
     replace("rec.hea", std::string("rec 1 360 4000\nrec.d\0at 212\n", 28))},

    // Names from a record reach the terminal with their control bytes
    // written out.
    {"ControlBytesInAFileName", "-o out rec.hea", 1, "\\033[2Jred\\010.dat: " + reason(ENOENT),
     replace("rec.hea", "rec 1 360 4000\n\033[2Jred\b.dat 212\n")},
    {"DeleteByteInAFileName", "-o out rec.hea", 1, "rec\\177.dat: " + reason(ENOENT),
     replace("rec.hea", "rec 1 360 4000\nrec\177.dat 212\n")},
};

class Failures : public testing::TestWithParam<Failure> {};

// One line on stderr (and the usage after a usage error), the status, nothing
// on stdout, and every file as it was.
TEST_P(Failures, FailWholeAndLeaveEverythingAsItWas)
{
    const Failure& c = GetParam();
    const Temp_folder dir;
    lay_out_records(dir.path);
    if (c.damage) {
        c.damage(dir.path);
    }
    const std::map<std::string, std::string> before = snapshot(dir.path);
    const Result result = import_in(dir.path, c.args, c.before);
    // A stop signal ends the import without a word.
    EXPECT_EQ(result.err, c.status > 128 ? ""
                                         : "beat-amplitude-import: " + c.message + "\n" +
                                               (c.status == 2 ? usage_text() : ""));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(snapshot(dir.path) == before) << "files changed";
}

INSTANTIATE_TEST_SUITE_P(Cases, Failures, testing::ValuesIn(failures), testing::PrintToStringParamName());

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

// A stop signal at each step of putting the pair in place, with the
// exchange of two names and without it: the signal waits until the new pair
// stands, then ends the import, and no temporary file is left.
TEST(StopSignals, AtEveryStepOfPuttingThePairInPlaceTheNewPairStandsWhole)
{
    const Temp_folder clean;
    lay_out_records(clean.path);
    ASSERT_EQ(import_in(clean.path, "-o new rec.hea").status, 0);
    const std::map<std::string, std::string> expected = {
        {"100.qrs", read_file(clean.path + "/new/100.qrs")},
        {"100_extracted.dat", read_file(clean.path + "/new/100_extracted.dat")}};
    const struct {
        const char* knobs;
        int renames;
    } modes[] = {{"", 2}, {"SHIM_REFUSE_EXCHANGE=1 ", 6}};
    for (const auto& mode : modes) {
        for (int step = 1; step <= mode.renames; ++step) {
            const std::string knobs = mode.knobs + std::string("SHIM_STOP_AT_RENAME=") + std::to_string(step);
            SCOPED_TRACE(knobs);
            const Temp_folder dir;
            lay_out_records(dir.path);
            const Result result = import_in(dir.path, "-o out rec.hea", with_stop(knobs));
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 128 + SIGTERM);
            std::map<std::string, std::string> out;
            for (const fs::directory_entry& entry : fs::directory_iterator(dir.path + "/out")) {
                out[entry.path().filename().string()] = read_file(entry.path().string());
            }
            EXPECT_TRUE(out == expected) << "not the new pair alone";
        }
    }
}

// A stop signal that the caller ignores (nohup ignores SIGHUP) stays
// ignored: the import goes on and puts the pair in place. Not under
// timeout(1), which would catch the signal itself.
TEST(StopSignals, IgnoredByTheCallerStayIgnored)
{
    const Temp_folder clean;
    lay_out_records(clean.path);
    ASSERT_EQ(import_in(clean.path, "-o new rec.hea").status, 0);
    const Temp_folder dir;
    lay_out_records(dir.path);
    const Result result = run_in(dir.path, "trap '' TERM; " + with_stop("SHIM_STOP_AT_WRITE=1") +
                                               shell_quoted(IMPORT_PROGRAM) + " -o out rec.hea");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string out = dir.path + "/out";
    const std::string expected = clean.path + "/new";
    for (const char* name : {"/100.qrs", "/100_extracted.dat"}) {
        EXPECT_EQ(read_file(out + name), read_file(expected + name)) << name;
    }
}

// The README's line that begins with `start`, run with sh in `dir` with the
// built programs first on the PATH.
Result run_readme_line(const std::string& dir, const std::string& start)
{
    std::string line;
    for (const std::string& candidate : getline_lines(read_file(README_PATH))) {
        if (candidate.rfind(start, 0) == 0) {
            line = candidate;
        }
    }
    EXPECT_FALSE(line.empty()) << "no line beginning with " << start;
    write_file(dir + "/readme_line.sh", line + "\n");
    const std::string path = fs::path(IMPORT_PROGRAM).parent_path().string() + ":" +
                             fs::path(BEAT_AMPLITUDE_PROGRAM).parent_path().string();
    Result result = run_in(dir, "PATH=" + shell_quoted(path) + ":\"$PATH\" sh readme_line.sh");
    fs::remove(dir + "/readme_line.sh");
    return result;
}

void lay_out_mit_record(const std::string& dir, const std::string& name, const std::vector<int>& samples)
{
    fs::create_directories(dir);
    write_file(dir + "/" + name + ".hea", name + " 1 360 " + std::to_string(samples.size()) + "\n" + name +
                                              ".dat 212 200 12 0 0 " + std::to_string(mit_checksum(samples)) +
                                              " 0 MLII\n");
    write_file(dir + "/" + name + ".dat", mit_signal_bytes(212, {samples}));
    write_file(dir + "/" + name + ".atr", mit_annotation_bytes(mit_annotations));
}

// A record named as the field's tools name it, with and without its
// header's suffix, and with another annotator.
TEST(MitRecord, ByItsName)
{
    const Temp_folder dir;
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    lay_out_mit_record(dir.path + "/mitdb", "100", samples);
    // Beats of their own in the other annotator's file.
    write_file(dir.path + "/mitdb/100.qrs", mit_annotation_bytes({{7, 1}, {500, 5}}));
    const struct {
        const char* args;
        std::string beat_list;
    } cases[] = {{"mitdb/100", mit_beat_list},
                 {"mitdb/100.hea", mit_beat_list},
                 {"-a qrs mitdb/100", "1 N 0 0.019 7\n2 V 0 1.389 500\n"},
                 {"-a qrs mitdb/100.hea", "1 N 0 0.019 7\n2 V 0 1.389 500\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        expect_import(dir.path, std::string("-o out ") + c.args, "out", c.beat_list,
                      physical(samples, 200, 0));
    }
}

TEST(Readme, FromAPhysioNetRecordToItsReport)
{
    const Temp_folder dir;
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    lay_out_mit_record(dir.path + "/mitdb", "100", samples);
    const Result result = run_readme_line(dir.path, "beat-amplitude-import -o mitdb-100 mitdb/100 ");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected_report(physical(samples, 200, 0), positions_in(mit_beat_list)));
}

TEST(Readme, ImportsAFolderOfRecordsIntoATree)
{
    const Temp_folder dir;
    const std::vector<int> first = wave(4000, 2047, 0, true);
    const std::vector<int> second = wave(4000, 1000, 1, true);
    lay_out_mit_record(dir.path + "/mitdb", "100", first);
    lay_out_mit_record(dir.path + "/mitdb", "101", second);
    lay_out_mit_record(dir.path + "/mitdb", "102", second);
    fs::remove(dir.path + "/mitdb/102.atr");
    write_file(dir.path + "/mitdb/RECORDS", "100\n101\n102\n");
    const Result result = run_readme_line(dir.path, "while IFS= read -r name;");
    EXPECT_EQ(result.err, "beat-amplitude-import: mitdb/102.atr: " + reason(ENOENT) + "\n");
    EXPECT_EQ(read_file(dir.path + "/tree/100/100.qrs"), mit_beat_list);
    expect_signal(dir.path + "/tree/100/100_extracted.dat", physical(first, 200, 0));
    EXPECT_EQ(read_file(dir.path + "/tree/101/100.qrs"), mit_beat_list);
    expect_signal(dir.path + "/tree/101/100_extracted.dat", physical(second, 200, 0));
    EXPECT_FALSE(fs::exists(dir.path + "/tree/102"));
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

// Without -o, in a database's folder (one that holds RECORDS), nothing is
// written, and the line names -o; with -o . the folder is written all the
// same.
namespace {

TEST(DatabaseFolder, WithoutOutputFolderIsRefused)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const Temp_folder dir;
    write_file(dir.path + "/RECORDS", "rec\n");
    write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
    write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {samples}));
    write_file(dir.path + "/rec.atr", mit_annotation_bytes(mit_annotations));
    for (const std::string record : {"rec", "rec.hea", "./rec.hea"}) {
        const Result result = import_in(dir.path, record);
        EXPECT_EQ(result.err, "beat-amplitude-import: the current folder holds RECORDS, a database's list of "
                              "records: name a folder for the record's two files with -o DIR (-o rec)\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(fs::exists(dir.path + "/100.qrs"));
        EXPECT_FALSE(fs::exists(dir.path + "/100_extracted.dat"));
    }
    expect_import(dir.path, "-o . rec.hea", ".", mit_beat_list, physical(samples, 200, 0));
}

} // namespace
