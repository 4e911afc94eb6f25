// --resample: sample counts and beat positions at 360 per second, and the
// whole-number arithmetic behind them.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include <edflib.h>

#include "edf_writer.h"
#include "getline_reading.h"
#include "import_check.h"
#include "mit_writer.h"
#include "nearest_sample.h"
#include "program_run.h"
#include "temp_folder.h"

namespace {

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
    // MIT at 333.333 per second, whose ratio to 360 needs more phases than
    // the polyphase filter has: the record is held and converted whole.
    write_file(dir.path + "/uneven.hea", "uneven 1 333.333 3333\nuneven.dat 16\n");
    write_file(dir.path + "/uneven.dat", mit_signal_bytes(16, {wave(3333, 1000, 0, false)}));
    write_file(dir.path + "/uneven.atr", mit_annotation_bytes({{0, 1}, {1000, 1}}));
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
        {"uneven.hea", "1 N 0 0.000 0\n2 N 0 3.000 1080\n", 3599},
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

// Two samples of the signal in a frame at 360 frames per second are 720
// samples a second, which --resample takes to 360 as it takes a record of
// 720 frames a second of one sample each: the two imports are the same.
TEST(Resample, FramesOfTwoSamplesAtTheMeasurementsFrameRate)
{
    const std::vector<int> samples = wave(4000, 1000, 0, false);
    const Temp_folder dir;
    write_file(dir.path + "/pairs.hea", "pairs 1 360 2000\npairs.dat 16x2\n");
    write_file(dir.path + "/pairs.dat", mit_signal_bytes(16, {samples}, {}, {2}));
    write_file(dir.path + "/pairs.atr", mit_annotation_bytes({{0, 1}, {300, 1}, {1500, 5}}));
    write_file(dir.path + "/fast.hea", "fast 1 720 4000\nfast.dat 16\n");
    write_file(dir.path + "/fast.dat", mit_signal_bytes(16, {samples}));
    write_file(dir.path + "/fast.atr", mit_annotation_bytes({{0, 1}, {600, 1}, {3000, 5}}));
    for (const char* const name : {"pairs", "fast"}) {
        const Result result = import_in(dir.path, std::string("--resample -o ") + name + "_out " + name);
        ASSERT_EQ(result.err, "");
        ASSERT_EQ(result.status, 0);
    }
    EXPECT_EQ(read_file(dir.path + "/pairs_out/100.qrs"),
              "1 N 0 0.000 0\n2 N 0 0.833 300\n3 V 0 4.167 1500\n");
    EXPECT_EQ(read_file(dir.path + "/pairs_out/100.qrs"), read_file(dir.path + "/fast_out/100.qrs"));
    EXPECT_EQ(read_file(dir.path + "/pairs_out/100_extracted.dat"),
              read_file(dir.path + "/fast_out/100_extracted.dat"));
    EXPECT_EQ(getline_lines(read_file(dir.path + "/pairs_out/100_extracted.dat")).size(), 2000U);
}

} // namespace
