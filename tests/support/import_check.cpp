/*
 * Builds small MIT and EDF+ records, runs the importer on them through a shell, and checks what it
 * leaves. A check compares the beat list as text and the signal as floats, then runs the beat
 * amplitude program in the output folder and compares its report with one computed here from the
 * same samples. The fault helpers give shell text to put before the importer's command.
 */
#include "import_check.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <edflib.h>
#include <gtest/gtest.h>

#include "edf_writer.h"
#include "float_bits.h"
#include "getline_reading.h"
#include "temp_folder.h"

namespace fs = std::filesystem;

// `before` and `args` reach the shell unquoted, so they may hold several words or whole commands.
// The time limit turns a hang into a failure.
Result import_in(const std::string& dir, const std::string& args, const std::string& before)
{
    return run_in(dir, before + "timeout 10 " + shell_quoted(IMPORT_PROGRAM) + " " + args);
}

void expect_signal(const std::string& path, const std::vector<float>& expected)
{
    const std::string text = read_file(path);
    // Guards `back()`, which is undefined on an empty string.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = getline_lines(text);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Compares values, not text: any decimal that reads back as the same float passes.
        ASSERT_TRUE(same_sample(strtod_sample(lines[i]), expected[i]))
            << "line " << i + 1 << ": " << lines[i] << ", expected " << expected[i];
    }
}

std::string expected_report(const std::vector<float>& samples, const std::vector<long long>& positions)
{
    std::ostringstream expected;
    // The report stops after 1000 beats. Each position needs 37 more samples after it: the last
    // MIT beat, at 3900, reads up to 3937 of 4000.
    for (std::size_t i = 0; i < positions.size() && i < 1000; ++i) {
        const auto p = static_cast<std::size_t>(positions[i]);
        expected << samples[p + 16] - samples[p + 37] << '\n';
    }
    return expected.str();
}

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
        // The position is the last field: "2 N 0 0.833 300" gives 300.
        positions.push_back(std::stoll(line.substr(line.rfind(' ') + 1)));
    }
    return positions;
}

void expect_import(const std::string& dir, const std::string& args, const std::string& out,
                   const std::string& beat_list, const std::vector<float>& samples)
{
    const Result result = import_in(dir, args);
    // The error text is checked before the status, so that a failed import shows its message.
    ASSERT_EQ(result.err, "");
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir + "/" + out + "/100.qrs"), beat_list);
    expect_signal(dir + "/" + out + "/100_extracted.dat", samples);
    expect_report(dir + "/" + out, samples, positions_in(beat_list));
}

std::vector<int> wave(std::size_t count, int amplitude, double phase, bool with_ends)
{
    std::vector<int> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] =
            static_cast<int>(std::lround(amplitude * std::sin(0.05 * static_cast<double>(i) + phase)));
    }
    // Puts both extremes in the wave whatever its phase; `count` must then be at least 7.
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
        // Computed in double and rounded to float once, at the end: 2047 with gain 200 and
        // baseline 0 gives 10.235.
        values.push_back(static_cast<float>((static_cast<double>(sample) - baseline) / gain));
    }
    return values;
}

std::vector<int> part_of(const std::vector<int>& samples, std::size_t first, std::size_t count)
{
    return {samples.begin() + static_cast<long>(first), samples.begin() + static_cast<long>(first + count)};
}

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

// Times are for 360 samples a second: 300 / 360 gives 0.833. Rhythm, noise and note entries give
// no line and take no number, so the V, fourth above, is beat 3. The third column is the subtype.
const std::string mit_beat_list = "1 N 0 0.000 0\n"
                                  "2 N 0 0.833 300\n"
                                  "3 V 2 4.444 1600\n"
                                  "4 N 0 5.556 2000\n"
                                  "5 A -1 8.333 3000\n"
                                  "6 e 0 9.722 3500\n"
                                  "7 N 0 10.833 3900\n";

const std::vector<int>& good_samples()
{
    // 2047 is the largest signed 12-bit value, which is what format 212 stores.
    static const std::vector<int> samples = wave(4000, 2047, 0, true);
    return samples;
}

const std::string& good_header()
{
    // The checksum is computed from the samples, so header and signal agree. The 0 before it is
    // the initial value, which matches because the wave starts at sin(0).
    static const std::string header =
        "rec 1 360 4000\nrec.dat 212 200 12 0 0 " + std::to_string(mit_checksum(good_samples())) + " 0 ECG\n";
    return header;
}

void lay_out_records(const std::string& dir)
{
    write_file(dir + "/rec.hea", good_header());
    write_file(dir + "/rec.dat", mit_signal_bytes(212, {good_samples()}));
    write_file(dir + "/rec.atr", mit_annotation_bytes(mit_annotations));
    write_file(dir + "/slow.hea", "slow 1 250 4000\nslow.dat 212\n");
    write_file(dir + "/slow.dat", mit_signal_bytes(212, {good_samples()}));
    write_file(dir + "/slow.atr", mit_annotation_bytes(mit_annotations));
    // 4320 samples are 12 whole records at 360 per second. The physical range is a quarter of the
    // digital one, so a step is exactly 0.25 uV: 32767 / 4 = 8191.75.
    const std::vector<int> edf_samples = wave(4320, 32767, 0, true);
    write_edf(dir + "/rec.edf", EDFLIB_FILETYPE_EDFPLUS, 360, {edf_samples, edf_samples}, edf_annotations,
              8191.75, -8192);
    write_edf(dir + "/slow.edf", EDFLIB_FILETYPE_EDFPLUS, 500, {wave(5000, 32767, 0, true)}, {{0, "N"}},
              8191.75, -8192);
    // The output folder starts with files under the importer's own output names, as if an import
    // had been there before.
    fs::create_directory(dir + "/out");
    write_file(dir + "/out/100.qrs", "1 N 0 0.000 0\n");
    write_file(dir + "/out/100_extracted.dat", "0.5\n");
}

std::string with_faults(const std::string& knobs)
{
    // LD_PRELOAD splits its value at spaces and colons, so the library is named through descriptor
    // 9, whatever its real path holds. Both the descriptor and the exported `knobs` pass to every
    // command that follows.
    return "exec 9<" + shell_quoted(FAULT_SHIM) + "; export LD_PRELOAD=/proc/self/fd/9 " + knobs + "; ";
}

std::string with_stop(const std::string& knobs)
{
    // The trailing `exec` must stand directly before the command: it replaces the shell, so no
    // shell remains between the caller and `timeout`.
    return with_faults(knobs) + "exec ";
}

std::string reason(int error)
{
    // Copied into a string, since a later strerror call may overwrite the buffer.
    return std::strerror(error);
}

// Samples must fit 12 signed bits. The annotations are the same for every record and reach sample
// 3900, so `expect_report` on them needs at least 3938 samples.
void lay_out_mit_record(const std::string& dir, const std::string& name, const std::vector<int>& samples)
{
    fs::create_directories(dir);
    write_file(dir + "/" + name + ".hea", name + " 1 360 " + std::to_string(samples.size()) + "\n" + name +
                                              ".dat 212 200 12 0 0 " + std::to_string(mit_checksum(samples)) +
                                              " 0 MLII\n");
    write_file(dir + "/" + name + ".dat", mit_signal_bytes(212, {samples}));
    write_file(dir + "/" + name + ".atr", mit_annotation_bytes(mit_annotations));
}
