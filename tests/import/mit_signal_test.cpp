// MIT records' signal files: every format the importer reads, long and
// interleaved, invalid samples, several files, cut groups, frames of several
// samples and skews, imported and checked against the known samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "import_check.h"
#include "mit_writer.h"
#ifdef BEAT_AMPLITUDE_FLAC
#include "mit_flac_writer.h"
#endif
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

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

} // namespace
