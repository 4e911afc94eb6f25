// The QRS detector on generated ECG-like signals of known beats and on the
// real records' reference annotations; beat-amplitude-import's --detect and
// --beats, and --detect through beat-amplitude-batch -O.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "beat_match.h"
#include "detected_beats.h"
#include "mit_record.h"
#include "mit_writer.h"
#include "program_run.h"
#include "qrs_detector.h"
#include "synthetic_ecg.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The words of `text` apart by `separator`, empty ones left out.
std::vector<std::string> words_of(const std::string& text, char separator)
{
    // Leaving out empty pieces makes a run of separators count as one, and a file's closing break
    // adds no word.
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; std::getline(in, word, separator);) {
        if (!word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

// The scene keeps its peaks in seconds, so the same peaks can be asked for at any rate: one at
// 1.25 s is sample 450 at 360 Hz and 250 at 200 Hz.
std::vector<long long> peak_samples(const Ecg_signal& ecg, double rate)
{
    std::vector<long long> samples;
    for (const double peak : ecg.peaks_s) {
        samples.push_back(std::llround(peak * rate));
    }
    return samples;
}

// One generated signal, and how far the worst of its beats may be found from its peak.
struct Scene_case {
    const char* name;
    Ecg_scene scene;
    long long largest_offset = 1; // from the R peak, in samples
};

void PrintTo(const Scene_case& c, std::ostream* os)
{
    *os << c.name;
}

// Sets the sampling rate and the heart rate only. The other members keep their defaults, so that
// what a case changes below is what it tests.
Ecg_scene scene(double rate, double bpm)
{
    Ecg_scene scene;
    scene.rate = rate;
    scene.beats_per_minute = bpm;
    return scene;
}

// `base` is taken by value, so the change stays within the one case. Passing it as a function lets
// the table name just the members that differ.
template <typename Change>
Scene_case with(const char* name, Ecg_scene base, Change change, long long largest_offset = 1)
{
    change(base);
    return {name, base, largest_offset};
}

// The cases vary the sampling rate, the heart rate, the disturbance, and the beats' shape, size
// and rhythm. Noise and Mains allow an offset of 3 samples, VentricularAt200 and
// VentricularTachycardia 2, and the others keep to 1.
const Scene_case scene_cases[] = {
    {"Plain", scene(360, 72)},
    {"At200Hz", scene(200, 72)},
    {"At500Hz", scene(500, 72)},
    with(
        "Noise", scene(360, 72), [](Ecg_scene& s) { s.noise_mv = 0.3; }, 3),
    with(
        "Mains", scene(360, 72), [](Ecg_scene& s) { s.mains_mv = 0.5; }, 3),
    with("Wander", scene(360, 72), [](Ecg_scene& s) { s.wander_mv = 2; }),
    with("Ventricular", scene(360, 72), [](Ecg_scene& s) { s.ventricular_every = 4; }),
    with("Bigeminy", scene(360, 80), [](Ecg_scene& s) { s.ventricular_every = 2; }),
    with(
        "VentricularAt200", scene(360, 200), [](Ecg_scene& s) { s.ventricular_every = 3; }, 2),
    with(
        "VentricularTachycardia", scene(360, 250), [](Ecg_scene& s) { s.ventricular_every = 1; }, 2),
    with("Inverted", scene(360, 72), [](Ecg_scene& s) { s.scale = -1; }),
    with("Faint", scene(360, 72),
         [](Ecg_scene& s) {
             s.scale = 0.02;
             s.noise_mv = 0.002;
         }),
    with("GrowsFaint", scene(360, 72),
         [](Ecg_scene& s) {
             // The change comes in mid-signal, so that whatever the detector has learnt of the
             // beats' size by then no longer fits the rest. GrowsLarge does the same in the other
             // direction.
             s.rescale_at_s = 20;
             s.rescale = 0.15;
             s.noise_mv = 0.002;
         }),
    with("GrowsLarge", scene(360, 72),
         [](Ecg_scene& s) {
             s.rescale_at_s = 20;
             s.rescale = 6;
         }),
    with("TallTWaves", scene(360, 72), [](Ecg_scene& s) { s.t_wave_scale = 3; }),
    with("AtrialFibrillation", scene(200, 110), [](Ecg_scene& s) { s.irregularity = 0.45; }),
    with("Pause", scene(360, 72),
         [](Ecg_scene& s) {
             s.pause_at_s = 20;
             s.pause_s = 4;
         }),
    {"Rate30", scene(360, 30)},
    {"Rate250", scene(360, 250)},
    with("FirstAndLastSeconds", scene(360, 75),
         [](Ecg_scene& s) {
             s.first_beat_s = 0.05;
             s.seconds = 60.75; // the last beat 0.1 s before the end
         }),
};

class Scenes : public testing::TestWithParam<Scene_case> {};

// Every beat found, nothing else, each on its R peak's sample or the next
// (where a T wave or the noise moves the largest deflection).
TEST_P(Scenes, DetectorFindsEachBeatOnItsPeak)
{
    const Ecg_scene& scene = GetParam().scene;
    const Ecg_signal ecg = synthetic_ecg(scene);
    const std::vector<long long> found = detect_qrs(ecg.samples, scene.rate);
    // A found beat may pair with a peak at most 0.15 s away, which is 54 samples at 360 Hz and 30
    // at 200 Hz. The window is wide on purpose of the two counts below; the closeness of the pairs
    // is judged by the quantiles.
    const Beat_match match =
        match_beats(peak_samples(ecg, scene.rate), found, std::lround(0.15 * scene.rate));
    EXPECT_EQ(match.false_negatives, 0);
    EXPECT_EQ(match.false_positives, 0);
    // The middle offset must be within one sample in every scene, however noisy; only the largest
    // one has a limit of its own for each case.
    EXPECT_LE(offset_quantile(match, 0.5), 1);
    EXPECT_LE(offset_quantile(match, 1), GetParam().largest_offset);
}

INSTANTIATE_TEST_SUITE_P(Cases, Scenes, testing::ValuesIn(scene_cases),
                         [](const testing::TestParamInfo<Scene_case>& param) {
                             // GoogleTest allows only letters, digits and underscores here, and no
                             // name twice, which new cases in the table have to respect.
                             return std::string(param.param.name);
                         });

// A complex whose band-passed peak is not its largest deflection: a slow
// R wave that a steep, deep S wave follows. The beat is the signal's
// largest deflection, to the sample.
TEST(Detector, PutsEachBeatOnTheLargestDeflection)
{
    constexpr double rate = 360;
    std::vector<float> samples(static_cast<std::size_t>(60 * rate));
    std::vector<double> nominal;
    // The beats are 0.83 * 360 = 298.8 samples apart, so they fall at different fractions of a
    // sample. The half second left free at either end keeps the search window below inside the
    // signal.
    for (double t = 0.5; t < 59.5; t += 0.83) {
        nominal.push_back(t);
    }
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double value = 0;
        for (const double beat : nominal) {
            // The R wave is a bell of height 1 and width 30 ms; the S wave is 1.1 deep, 8 ms wide
            // and 45 ms later. They overlap: where S is centred, R still adds about 0.32, so the
            // sum there is about -0.78 and the R peak remains the largest deflection, though S is
            // the steeper.
            const double r = (t - beat) / 0.03;
            const double s = (t - beat - 0.045) / 0.008;
            value += 1.0 * std::exp(-0.5 * r * r) - 1.1 * std::exp(-0.5 * s * s);
        }
        samples[i] = static_cast<float>(value);
    }
    std::vector<long long> expected;
    for (const double beat : nominal) {
        // The expected sample is looked for in the samples themselves, over 72 of them starting
        // 0.1 s before the nominal time, because the peak seldom falls exactly on a sample. Of
        // equal values the first is kept.
        const auto from = static_cast<std::size_t>(std::lround((beat - 0.1) * rate));
        std::size_t largest = from;
        for (std::size_t i = from; i < from + static_cast<std::size_t>(0.2 * rate); ++i) {
            if (std::fabs(samples[i]) > std::fabs(samples[largest])) {
                largest = i;
            }
        }
        expected.push_back(static_cast<long long>(largest));
    }
    // The lists are compared whole, with no matching window: a beat one sample off fails.
    EXPECT_EQ(detect_qrs(samples, rate), expected);
}

TEST(Detector, FindsNoBeatInAFlatLine)
{
    // The line lies at 0.25, not at 0, so a constant offset must not pass for a beat either. The
    // second check is for a signal without samples.
    EXPECT_TRUE(detect_qrs(std::vector<float>(36000, 0.25F), 360).empty());
    EXPECT_TRUE(detect_qrs({}, 360).empty());
}

TEST(Detector, FindsNoBeatInAGap)
{
    Ecg_signal ecg = synthetic_ecg(scene(360, 72));
    constexpr std::size_t gap_start = std::size_t{360} * 20;
    constexpr std::size_t gap_end = std::size_t{360} * 30;
    // NAN stands for samples that are missing, here the ten seconds from 20 s to 30 s.
    std::fill(ecg.samples.begin() + gap_start, ecg.samples.begin() + gap_end, NAN);
    std::vector<long long> expected;
    for (const long long peak : peak_samples(ecg, 360)) {
        // Peaks in the gap or within 54 samples of it are not expected. The margin is the same as
        // the matching window, so a beat reported inside the gap is too far from every expected
        // peak to be paired and counts as a false positive. The detector's own list is not cut.
        if (peak < static_cast<long long>(gap_start) - 54 || peak >= static_cast<long long>(gap_end) + 54) {
            expected.push_back(peak);
        }
    }
    const Beat_match match = match_beats(expected, detect_qrs(ecg.samples, 360), 54);
    EXPECT_EQ(match.false_negatives, 0);
    EXPECT_EQ(match.false_positives, 0);
}

// Beats in a burst of noise are lost and noise is taken for beats, but no
// more than while it lasts.
TEST(Detector, RecoversAfterABurstOfNoise)
{
    Ecg_scene scene;
    scene.seconds = 120;
    scene.burst_at_s = 50;
    scene.burst_s = 4;
    scene.burst_mv = 5;
    const Ecg_signal ecg = synthetic_ecg(scene);
    // True for samples below 18000 - 72 = 17928 or above 19440 + 72 = 19512, that is, more than
    // 0.2 s away from the burst. Expected and found beats are both cut with it, so nothing is
    // asked of the burst itself, but after it the detector has 0.2 s to be right again.
    const auto outside = [](long long sample) { return sample < 360 * 50 - 72 || sample > 360 * 54 + 72; };
    std::vector<long long> expected;
    for (const long long peak : peak_samples(ecg, 360)) {
        if (outside(peak)) {
            expected.push_back(peak);
        }
    }
    std::vector<long long> found;
    for (const long long beat : detect_qrs(ecg.samples, 360)) {
        if (outside(beat)) {
            found.push_back(beat);
        }
    }
    const Beat_match match = match_beats(expected, found, 54);
    EXPECT_EQ(match.false_negatives, 0);
    EXPECT_EQ(match.false_positives, 0);
}

// The real records, where present: each database's gross figures, and each
// record's, at floors a little below the benchmark's.
struct Real_database {
    // One folder of records below REAL_RECORDS, and the results it must reach.
    const char* folder;
    double floor;        // of the database's gross Se and +P, in percent
    // The database's figures pool the beats of all its records, so one poor record can hide among
    // many good ones; this floor is what shows it.
    double record_floor; // of each record's
    long long median_offset;
};

const Real_database real_databases[] = {
    {"mitdb", 99.5, 99.5, 1},
    {"cpsc2021", 98.5, 97.5, 2},
};

TEST(Detector, MeetsItsFloorsOnRealRecords)
{
    for (const Real_database& database : real_databases) {
        const fs::path folder = fs::path(REAL_RECORDS) / database.folder;
        if (!fs::exists(folder / "RECORDS")) {
            // GTEST_SKIP returns from the test, so the databases that follow a missing one in the
            // list are not measured in that run.
            GTEST_SKIP() << folder << " is missing";
        }
        Beat_match total;
        const std::string names = read_file((folder / "RECORDS").string());
        for (const std::string& name : words_of(names, '\n')) {
            if (name.empty()) {
                continue;
            }
            Record record = read_mit_record((folder / (name + ".hea")).string(), Signal_choice{}, "atr");
            hold_samples(record);
            std::vector<long long> reference;
            for (const Record_beat& beat : record.beats) {
                reference.push_back(beat.sample);
            }
            // The reference beats are at the record's own rate, as are the samples, so no
            // conversion is needed and the window follows that rate.
            const Beat_match match = match_beats(reference, detect_qrs(record.samples, record.rate),
                                                 std::lround(0.15 * record.rate));
            EXPECT_GE(sensitivity(match), database.record_floor) << name;
            EXPECT_GE(positive_predictivity(match), database.record_floor) << name;
            add_match(total, match);
        }
        EXPECT_GE(sensitivity(total), database.floor) << database.folder;
        EXPECT_GE(positive_predictivity(total), database.floor) << database.folder;
        EXPECT_LE(offset_quantile(total, 0.5), database.median_offset) << database.folder;
    }
}

// An MIT record of the scene's first signal, format 16 at 200 units a
// millivolt, without an annotation file: DIR/NAME.hea and DIR/NAME.dat.
void write_mit(const std::string& dir, const std::string& name, const std::vector<float>& samples, int rate)
{
    std::vector<int> units;
    units.reserve(samples.size());
    for (const float sample : samples) {
        // 0.5 mV becomes 100 units. The gain of 200 in the header has to agree with this factor,
        // or the importer would read another amplitude.
        units.push_back(static_cast<int>(std::lround(sample * 200)));
    }
    write_file(dir + "/" + name + ".dat", mit_signal_bytes(16, {units}));
    // The first line gives the name, one signal, the rate and the number of samples. The second
    // gives the signal's file, format, units a millivolt, resolution in bits, zero level, first
    // value, checksum, block size and description. The first value and the checksum describe the
    // data, so they are worked out from `units`; an empty signal has 0 for its first value.
    write_file(dir + "/" + name + ".hea",
               name + " 1 " + std::to_string(rate) + " " + std::to_string(units.size()) + "\n" + name +
                   ".dat 16 200 16 0 " + std::to_string(units.empty() ? 0 : units[0]) + " " +
                   std::to_string(mit_checksum(units)) + " 0 ECG\n");
}

// The command runs in `dir`, so names in `args` are relative to it, and `args` reaches the shell
// unquoted to hold several words. An import that hangs is ended after 20 s with status 124, which
// none of the tests expects.
Result import_in(const std::string& dir, const std::string& args)
{
    return run_in(dir, "timeout 20 " + shell_quoted(IMPORT_PROGRAM) + " " + args);
}

// The beat list's samples and labels.
struct Listed {
    std::vector<long long> samples;
    std::vector<std::string> labels;
};

Listed listed(const std::string& path)
{
    Listed list;
    for (const std::string& line : words_of(read_file(path), '\n')) {
        const std::vector<std::string> fields = words_of(line, ' ');
        // A line is number, label, a third column, time and sample, as in "1 Q 0 0.500 180", so
        // the label is field 1 and the sample field 4. at() throws on a shorter line, which fails
        // the test instead of reading past the end.
        list.labels.push_back(fields.at(1));
        list.samples.push_back(std::stoll(fields.at(4)));
    }
    return list;
}

// Checks a list made by detection. `within` is also the matching window, so a beat further off
// than that already counts as one missed and one too many. Each label must be Q, which is also
// what a beat file without labels gives.
void expect_beats_near(const Listed& list, const std::vector<long long>& expected, long long within)
{
    const Beat_match match = match_beats(expected, list.samples, within);
    EXPECT_EQ(match.false_negatives, 0);
    EXPECT_EQ(match.false_positives, 0);
    EXPECT_LE(offset_quantile(match, 1), within);
    for (const std::string& label : list.labels) {
        EXPECT_EQ(label, "Q");
    }
}

TEST(ImportDetect, MitRecordWithoutAnnotations)
{
    const Temp_folder dir;
    const Ecg_signal ecg = synthetic_ecg(scene(360, 72));
    write_mit(dir.path, "rec", ecg.samples, 360);
    const Result result = import_in(dir.path, "--detect -o out rec");
    // An assertion that stops the test: after a failed import there is no list to read, and the
    // message shown is the import's own.
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    expect_beats_near(listed(dir.path + "/out/100.qrs"), peak_samples(ecg, 360), 1);
}

// At 200 Hz, resampled: each beat at the sample of 360 Hz nearest it.
TEST(ImportDetect, ResampledRecordsBeatsMoveToTheMeasurementsRate)
{
    const Temp_folder dir;
    const Ecg_signal ecg = synthetic_ecg(scene(200, 72));
    write_mit(dir.path, "rec", ecg.samples, 200);
    const Result result = import_in(dir.path, "--detect --resample -o out rec.hea");
    ASSERT_EQ(result.status, 0) << result.err;
    // The expected samples come from the peaks' seconds at 360 Hz and not from their numbers at
    // 200 Hz, which would round twice. A peak at sample 101 of 200 Hz is at 0.505 s, or 181.8, so
    // sample 182.
    expect_beats_near(listed(dir.path + "/out/100.qrs"), peak_samples(ecg, 360), 1);
}

// `text` padded with spaces to `width`, as an EDF header's field.
std::string edf_field(const std::string& text, std::size_t width)
{
    // `text` must be no longer than `width`: the difference is unsigned and would wrap to a huge
    // count.
    return text + std::string(width - text.size(), ' ');
}

// A plain EDF file (no annotation signal: EDFlib writes only EDF+) of one
// signal in data records of a second, 1 uV a unit.
std::string plain_edf_bytes(const std::vector<float>& samples, int rate)
{
    // Only whole seconds are written, since a data record holds one second; samples after the last
    // whole one are left out.
    const std::size_t records = samples.size() / static_cast<std::size_t>(rate);
    // The fixed part of the header: version, patient, recording, date, time, header size, a
    // reserved field, number of data records, seconds in each, number of signals. Its widths add
    // up to 256 bytes, and one signal's fields below to another 256, which is the 512 written
    // here. A second signal would change that number.
    std::string bytes = edf_field("0", 8) + edf_field("X", 80) + edf_field("X", 80) + "04.01.27" +
                        "00.00.00" + edf_field("512", 8) + edf_field("", 44) +
                        edf_field(std::to_string(records), 8) + edf_field("1", 8) + edf_field("1", 4);
    // -32.768 to 32.767 mV are spread over -32768 to 32767, so one unit is 0.001 mV. That is why
    // the samples are multiplied by 1000 below; beyond about 32.7 mV they would not fit.
    bytes += edf_field("ECG", 16) + edf_field("", 80) + edf_field("mV", 8) + edf_field("-32.768", 8) +
             edf_field("32.767", 8) + edf_field("-32768", 8) + edf_field("32767", 8) + edf_field("", 80) +
             edf_field(std::to_string(rate), 8) + edf_field("", 32);
    for (std::size_t i = 0; i < records * static_cast<std::size_t>(rate); ++i) {
        const auto unit =
            static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(samples[i] * 1000)));
        // EDF stores 16-bit two's complement with the low byte first. -1 mV is -1000, or 0xfc18,
        // and is written as 18 fc.
        bytes += static_cast<char>(unit & 0xffU);
        bytes += static_cast<char>(unit >> 8U);
    }
    return bytes;
}

TEST(ImportDetect, PlainEdfFileWithoutAnnotations)
{
    const Temp_folder dir;
    const Ecg_signal ecg = synthetic_ecg(scene(360, 72));
    write_file(dir.path + "/plain.edf", plain_edf_bytes(ecg.samples, 360));
    const Result result = import_in(dir.path, "--detect -o out plain.edf");
    ASSERT_EQ(result.status, 0) << result.err;
    expect_beats_near(listed(dir.path + "/out/100.qrs"), peak_samples(ecg, 360), 1);
}

TEST(ImportDetect, FlatLineIsOneError)
{
    const Temp_folder dir;
    // Ten seconds at a constant 0.5 mV, a well-formed record, so that the detector and not the
    // reading of the file is what fails.
    write_mit(dir.path, "flat", std::vector<float>(3600, 0.5F), 360);
    const Result result = import_in(dir.path, "--detect -o out flat");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "beat-amplitude-import: flat.hea: the QRS detector found no beat: the signal is flat\n");
    // A failed import must leave no beat list, which a later step could take for a good one.
    EXPECT_FALSE(fs::exists(dir.path + "/out/100.qrs"));
}

TEST(ImportDetect, ThroughTheBatchIntoATree)
{
    const Temp_folder dir;
    fs::create_directories(dir.path + "/db");
    const Ecg_signal ecg = synthetic_ecg(scene(360, 72));
    write_mit(dir.path + "/db", "rec", ecg.samples, 360);
    // --detect is an option of the import that the batch passes on. The tree under `out` repeats
    // the input's, so db/rec.hea ends up in out/db/rec.
    const Result result =
        run_in(dir.path, "timeout 60 " + shell_quoted(BATCH_PROGRAM) + " -j 1 -O out --detect db");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string folder = dir.path + "/out/db/rec";
    expect_beats_near(listed(folder + "/100.qrs"), peak_samples(ecg, 360), 1);
    // The batch also measures: a report that is not empty shows that it went on from the detected
    // beats to the amplitudes.
    EXPECT_FALSE(read_file(folder + "/amplitudes.txt").empty());
}

// One beat file, the options it is read with, and what must come of it.
struct Beat_file_case {
    const char* name;
    const char* options;
    const char* text;
    const char* list; // the beat list made, or the error
};

void PrintTo(const Beat_file_case& c, std::ostream* os)
{
    *os << c.name;
}

// Seconds are multiplied by 360, so 1.25 is sample 450. With --beats-rate the numbers are samples
// at that rate: 250 at 200 Hz is 1.25 s, so 450 again. At 720 Hz, samples 1 and 3 fall on 0.5 and
// 1.5 and go up to 1 and 2. 9.998 s is 3599.28, so 3599, the last sample of the ten seconds.
const Beat_file_case accepted_files[] = {
    {"Seconds", "", "0.5\n1.25\n", "1 Q 0 0.500 180\n2 Q 0 1.250 450\n"},
    {"SecondsAndLabels", "", "0.5 N\n1.25 V\n", "1 N 0 0.500 180\n2 V 0 1.250 450\n"},
    {"CsvWithColumnNamesQuotesAndCrlf", "", "\"time\",\"label\"\r\n\"0.5\",\"N\"\r\n1.25,\"V\"\r\n",
     "1 N 0 0.500 180\n2 V 0 1.250 450\n"},
    {"SemicolonsTabsCommentsBlankLines", "", "# from a detector\n\n0.5;N\n1.25\tV\n",
     "1 N 0 0.500 180\n2 V 0 1.250 450\n"},
    {"OwnLabel", "", "0.5,ectopic\n", "1 ectopic 0 0.500 180\n"},
    {"SampleNumbers", "--beats-rate 360", "sample,symbol\n180\n450,V\n",
     "1 Q 0 0.500 180\n2 V 0 1.250 450\n"},
    {"SampleNumbersAtAnotherRate", "--beats-rate 200", "100\n250\n", "1 Q 0 0.500 180\n2 Q 0 1.250 450\n"},
    {"HalfASampleRoundsUp", "--beats-rate 720", "1\n3\n", "1 Q 0 0.001 1\n2 Q 0 0.004 2\n"},
    {"LastSample", "", "9.998\n", "1 Q 0 9.998 3599\n"},
};

const Beat_file_case refused_files[] = {
    {"NotANumber", "", "0.1\nx\n", "beats.txt:2: 'x' is not a time in seconds"},
    {"Exponent", "", "1e3\n", "beats.txt:1: '1e3' is not a time in seconds"},
    {"NotASampleNumber", "--beats-rate 360", "1.5\n", "beats.txt:1: '1.5' is not a sample number"},
    {"TooManyFields", "", "1,N,0.9\n",
     "beats.txt:1: a beat's time and perhaps its label expected, not 3 fields"},
    {"BeforeTheStart", "", "-0.5\n", "beats.txt:1: '-0.5' is before the signal's start"},
    {"OutOfOrder", "", "2\n# back\n1\n",
     "beats.txt:3: '1' is before the beat above it: the beats must be in time order"},
    {"PastTheEnd", "", "0.1\n9.9995\n",
     "beats.txt:2: beat '9.9995' is at sample 3600, past the signal's end (3600 samples)"},
    {"QuoteNotClosed", "", "1 \"N\n", "beats.txt:1: a quote is not closed"},
    {"LabelNotAscii", "", "1 N\xc3\xa9\n",
     "beats.txt:1: label 'N\\303\\251' is not one word of printable ASCII"},
    {"LabelOfTwoWords", "", "1,\"R peak\"\n",
     "beats.txt:1: label 'R peak' is not one word of printable ASCII"},
    {"Empty", "", "", "beats.txt: holds no beats"},
    {"ColumnNamesOnly", "", "time,label\n", "beats.txt: holds no beats"},
};

// Two suites share one kind of case, because a file that is accepted and one that is refused are
// checked differently.
class AcceptedBeatFiles : public testing::TestWithParam<Beat_file_case> {};
class RefusedBeatFiles : public testing::TestWithParam<Beat_file_case> {};

// A record of 10 s at 360 Hz, and its beat file.
void lay_out_ten_seconds(const std::string& dir, const std::string& text)
{
    // The samples are all zero. That is enough here, since the beats come from the file and the
    // signal only sets the rate and the end, whereas --detect would find nothing in it.
    write_mit(dir, "rec", std::vector<float>(3600), 360);
    write_file(dir + "/beats.txt", text);
}

TEST_P(AcceptedBeatFiles, GiveTheBeatList)
{
    const Temp_folder dir;
    lay_out_ten_seconds(dir.path, GetParam().text);
    const Result result =
        import_in(dir.path, std::string("--beats beats.txt ") + GetParam().options + " -o out rec");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // The whole file is compared, so the numbering, the label, the time with three decimals and
    // the closing break are all fixed.
    EXPECT_EQ(read_file(dir.path + "/out/100.qrs"), GetParam().list);
}

TEST_P(RefusedBeatFiles, AreOneErrorNamingTheLine)
{
    const Temp_folder dir;
    lay_out_ten_seconds(dir.path, GetParam().text);
    const Result result =
        import_in(dir.path, std::string("--beats beats.txt ") + GetParam().options + " -o out rec");
    EXPECT_EQ(result.status, 1);
    // Standard error must be exactly this one line: a second message or a missing break fails too.
    EXPECT_EQ(result.err, std::string("beat-amplitude-import: ") + GetParam().list + "\n");
    EXPECT_FALSE(fs::exists(dir.path + "/out/100.qrs"));
}

// Shared by both suites below. It gives a test the case's name in place of an index, so the names
// have to be unique within each table.
const auto case_name = [](const testing::TestParamInfo<Beat_file_case>& param) {
    return std::string(param.param.name);
};
INSTANTIATE_TEST_SUITE_P(Cases, AcceptedBeatFiles, testing::ValuesIn(accepted_files), case_name);
INSTANTIATE_TEST_SUITE_P(Cases, RefusedBeatFiles, testing::ValuesIn(refused_files), case_name);

// --detect and --beats are the beats' source: one at a time, never beside
// the options that choose annotations.
TEST(ImportDetect, OptionsThatConflictAreUsageErrors)
{
    const Temp_folder dir;
    // The record and the beat file are both good, so the options are the only thing left to
    // refuse.
    lay_out_ten_seconds(dir.path, "1\n");
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"--detect --beats beats.txt rec", "--detect and --beats are two sources of the beats: one expected"},
        {"--detect -a atr rec",
         "--detect takes the beats from elsewhere than the record's annotations, which -a and -b choose"},
        {"--beats-rate 360 rec",
         "--beats-rate is the rate of a --beats file's sample numbers, and there is none"},
        {"--beats beats.txt --beats-rate 0 rec", "--beats-rate '0': a rate above 0 expected"},
    };
    for (const auto& c : cases) {
        const Result result = import_in(dir.path, c.args);
        // Status 2 sets wrong usage apart from an import that failed, which gives 1.
        EXPECT_EQ(result.status, 2) << c.args;
        // Only the first line is compared, so what the program prints after it may change freely.
        // If there is no break, find gives npos and substr takes the whole text.
        EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
                  std::string("beat-amplitude-import: ") + c.message)
            << c.args;
    }
}

} // namespace
