// Times beat-amplitude-import on a 24-hour two-channel MIT record (format
// 212, 360 samples per second, made here with the tests' MIT writer) against
// its floor, the least work of the same import (import-floor: read, decode,
// text and write, whose signal file must be byte-identical to the
// importer's), and against beat-amplitude's measurement of the two files it
// makes: runs the three several times, in turn, and prints each one's median
// time and peak memory, and the median ratios with their spread (the lowest
// and highest of the rounds), saying whether each aim is met.
//
//   import-benchmark WORK_DIR IMPORT_PROGRAM FLOOR_PROGRAM BEAT_AMPLITUDE_PROGRAM [ROUNDS]
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "mit_writer.h"
#include "synthetic_ecg.h"
#include "timed_run.h"

namespace {

constexpr int rate = 360;
constexpr long long frames = 24LL * 3600 * rate;

double unit_random(std::uint64_t& state)
{
    return static_cast<double>(next_random(state) >> 11U) * 0x1.0p-53;
}

void write_whole(const std::string& path, const std::string& bytes, std::ios::openmode mode = std::ios::trunc)
{
    std::ofstream file(path, std::ios::binary | mode);
    file << bytes;
    if (!file.flush()) {
        static_cast<void>(std::fprintf(stderr, "import-benchmark: cannot write %s\n", path.c_str()));
        std::exit(1);
    }
}

// The record, written an hour at a time; returns its signal file's size.
std::uintmax_t make_record(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    std::uint64_t random = 1;
    std::vector<Mit_annotation> annotations;
    for (long long peak = rate / 3; peak < frames - rate; ++peak) {
        annotations.push_back({peak, annotations.size() % 50 == 49 ? 5 : 1});
        peak += static_cast<long long>((0.7 + 0.25 * unit_random(random)) * rate);
    }
    const std::string signal_path = dir + "/day.dat";
    write_whole(signal_path, "");
    unsigned sums[2] = {0, 0};
    std::size_t next_beat = 0;
    constexpr long long hour = 3600LL * rate;
    for (long long start = 0; start < frames; start += hour) {
        std::vector<std::vector<int>> signals(2, std::vector<int>(static_cast<std::size_t>(hour)));
        for (long long i = 0; i < hour; ++i) {
            const long long frame = start + i;
            while (next_beat + 1 < annotations.size() && annotations[next_beat + 1].sample <= frame) {
                ++next_beat;
            }
            double near = 0;
            for (std::size_t b = next_beat > 0 ? next_beat - 1 : 0;
                 b < next_beat + 2 && b < annotations.size(); ++b) {
                // In ADC units, 200 per millivolt.
                near += 200 * beat_wave(static_cast<double>(frame - annotations[b].sample) / rate);
            }
            for (int s = 0; s < 2; ++s) {
                const double noise = 4 * (unit_random(random) - 0.5);
                const int value = static_cast<int>(std::lround((s == 0 ? near : -0.6 * near) + noise));
                signals[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)] =
                    std::clamp(value, -2047, 2047);
                sums[s] +=
                    static_cast<unsigned>(signals[static_cast<std::size_t>(s)][static_cast<std::size_t>(i)]);
            }
        }
        write_whole(signal_path, mit_signal_bytes(212, signals), std::ios::app);
    }
    const auto checksum = [](unsigned sum) { return std::to_string(mit_checksum_of_sum(sum)); };
    write_whole(dir + "/day.hea", "day 2 360 " + std::to_string(frames) + "\nday.dat 212 200 11 0 0 " +
                                      checksum(sums[0]) + " 0 MLII\nday.dat 212 200 11 0 0 " +
                                      checksum(sums[1]) + " 0 V5\n");
    write_whole(dir + "/day.atr", mit_annotation_bytes(annotations));
    return std::filesystem::file_size(signal_path);
}

enum Program { the_import, the_floor, the_measurement, program_count };

// A ratio of two programs' times: its median over the rounds, the lowest and
// the highest, and whether it is within its aim.
void print_ratio(const char* what, const std::vector<double>& ratios, double aim)
{
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    const double ratio = median(ratios);
    std::printf("%s: %.2f (%.2f-%.2f), aim at most %.1f: %s\n", what, ratio, *low, *high, aim,
                ratio <= aim ? "met" : "AIM MISSED");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5 || argc > 6) {
        static_cast<void>(std::fprintf(stderr,
                                       "usage: import-benchmark WORK_DIR IMPORT_PROGRAM FLOOR_PROGRAM "
                                       "BEAT_AMPLITUDE_PROGRAM [ROUNDS]\n"));
        return 2;
    }
    const std::string work = std::filesystem::absolute(argv[1]).string();
    const int rounds = argc == 6 ? run_count(argv[5]) : 7;
    if (rounds < 1) {
        static_cast<void>(std::fprintf(stderr, "import-benchmark: ROUNDS must be at least 1\n"));
        return 2;
    }
    const std::string record = work + "/record";
    const std::string imported = work + "/imported";
    const std::string floor_signal = work + "/floor.dat";
    const std::uintmax_t signal_bytes = make_record(record);

    const std::vector<std::string> commands[program_count] = {
        {argv[2], "-o", imported, record + "/day.hea"},
        {argv[3], record + "/day.dat", floor_signal},
        {argv[4]},
    };
    const std::string dirs[program_count] = {work, work, imported};
    const std::string outs[program_count] = {work + "/import.out", work + "/floor.out", work + "/report.out"};
    const char* const names[program_count] = {"import", "floor", "measurement"};
    std::vector<double> seconds[program_count];
    long peak_kib[program_count] = {0, 0, 0};
    // The measurement needs files to measure, and the floor must make the
    // same signal file as the import.
    run_timed("import-benchmark", dirs[the_import], commands[the_import], outs[the_import]);
    run_timed("import-benchmark", dirs[the_floor], commands[the_floor], outs[the_floor]);
    if (read_all(floor_signal) != read_all(imported + "/100_extracted.dat")) {
        static_cast<void>(std::fprintf(stderr,
                                       "import-benchmark: import-floor's signal file differs from the "
                                       "importer's\n"));
        return 1;
    }
    std::vector<double> over_floor;
    std::vector<double> over_measurement;
    for (int i = 0; i < rounds; ++i) {
        double round_seconds[program_count] = {0, 0, 0};
        for (int p = 0; p < program_count; ++p) {
            // In turn, each round starting one program later, so that none
            // has the warmer machine.
            const int which = (p + i) % program_count;
            const Timed_run run = run_timed("import-benchmark", dirs[which], commands[which], outs[which]);
            round_seconds[which] = run.seconds;
            seconds[which].push_back(run.seconds);
            peak_kib[which] = std::max(peak_kib[which], run.peak_kib);
        }
        over_floor.push_back(round_seconds[the_import] / round_seconds[the_floor]);
        over_measurement.push_back(round_seconds[the_import] / round_seconds[the_measurement]);
    }
    const std::uintmax_t text_bytes = std::filesystem::file_size(imported + "/100_extracted.dat");
    std::printf("record: 24 h, 2 signals, format 212: %.1f MB; imported signal %.1f MB, the floor's "
                "byte-identical; %d rounds, in turn\n",
                static_cast<double>(signal_bytes) / 1e6, static_cast<double>(text_bytes) / 1e6, rounds);
    for (int p = 0; p < program_count; ++p) {
        std::printf("%-12s median %.3f s  peak memory %.1f MiB\n", names[p], median(seconds[p]),
                    static_cast<double>(peak_kib[p]) / 1024);
    }
    print_ratio("import / floor (read, decode, text, write)", over_floor, 1.5);
    print_ratio("import / measurement", over_measurement, 3);
    return 0;
}
