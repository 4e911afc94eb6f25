// Times beat-amplitude-import on a 24-hour two-channel MIT record (format
// 212, 360 samples per second, made here with the tests' MIT writer) against
// beat-amplitude's measurement of the two files it makes: runs each several
// times, alternating, and prints the median times, their ratio and each
// program's peak memory.
//
//   import-benchmark WORK_DIR IMPORT_PROGRAM BEAT_AMPLITUDE_PROGRAM [RUNS]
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        static_cast<void>(std::fprintf(
            stderr, "usage: import-benchmark WORK_DIR IMPORT_PROGRAM BEAT_AMPLITUDE_PROGRAM [RUNS]\n"));
        return 2;
    }
    const std::string work = std::filesystem::absolute(argv[1]).string();
    const int runs = argc == 5 ? run_count(argv[4]) : 7;
    if (runs < 1) {
        static_cast<void>(std::fprintf(stderr, "import-benchmark: RUNS must be at least 1\n"));
        return 2;
    }
    const std::string record = work + "/record";
    const std::string imported = work + "/imported";
    const std::uintmax_t signal_bytes = make_record(record);

    const std::vector<std::string> commands[2] = {
        {argv[2], "-o", imported, record + "/day.hea"},
        {argv[3]},
    };
    const std::string dirs[2] = {work, imported};
    const std::string outs[2] = {work + "/import.out", work + "/report.out"};
    std::vector<double> seconds[2];
    long peak_kib[2] = {0, 0};
    run_timed("import-benchmark", dirs[0], commands[0], outs[0]); // the measurement needs files to measure
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < 2; ++p) {
            // Alternating, and starting with the other program every second
            // round, so that neither has the warmer machine.
            const int which = i % 2 == 0 ? p : 1 - p;
            const Timed_run run = run_timed("import-benchmark", dirs[which], commands[which], outs[which]);
            seconds[which].push_back(run.seconds);
            peak_kib[which] = std::max(peak_kib[which], run.peak_kib);
        }
    }
    const std::uintmax_t text_bytes = std::filesystem::file_size(imported + "/100_extracted.dat");
    const double times[] = {median(seconds[0]), median(seconds[1])};
    std::printf(
        "record: 24 h, 2 signals, format 212: %.1f MB; imported signal %.1f MB; %d runs each, alternating\n",
        static_cast<double>(signal_bytes) / 1e6, static_cast<double>(text_bytes) / 1e6, runs);
    const char* names[] = {"import", "measurement"};
    for (int p = 0; p < 2; ++p) {
        std::printf("%-12s median %.3f s  peak memory %.1f MiB\n", names[p], times[p],
                    static_cast<double>(peak_kib[p]) / 1024);
    }
    std::printf("import / measurement: %.2f (aim: at most 3)\n", times[0] / times[1]);
    return 0;
}
