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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "synthetic_mit.h"
#include "timed_run.h"

namespace {

constexpr int rate = 360;
constexpr long long frames = 24LL * 3600 * rate;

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
    std::uintmax_t signal_bytes = 0;
    try {
        std::filesystem::create_directories(record);
        signal_bytes = write_synthetic_mit(record, {"day", "day.dat", 212, rate, frames});
    } catch (const std::exception& error) {
        static_cast<void>(std::fprintf(stderr, "import-benchmark: %s\n", error.what()));
        return 1;
    }
    const std::string floor_signal = work + "/floor.dat";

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
