// Times beat-amplitude-measure --all on a 24-hour two-channel MIT record
// (format 212, 360 samples per second, made here with the tests' MIT
// writer) against its floor, reading the signal file in blocks and decoding
// its 12-bit samples (measure-floor), and against the way it replaces,
// beat-amplitude-import and then beat-amplitude; checks that its first 1000
// lines are beat-amplitude's report. Runs them several times, in turn, and
// prints each one's median time, spread and peak memory, and the median
// ratios with their spread, saying whether each aim is met.
//
//   measure-benchmark WORK_DIR MEASURE_PROGRAM FLOOR_PROGRAM IMPORT_PROGRAM BEAT_AMPLITUDE_PROGRAM [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "synthetic_mit.h"
#include "timed_run.h"

namespace {

constexpr int rate = 360;
constexpr long long frames = 24LL * 3600 * rate;
constexpr double aim_over_floor = 1.5;
constexpr double aim_over_import = 1.0 / 3;
constexpr long aim_peak_kib = 32L * 1024;

enum Program { the_measure, the_floor, the_import, the_program, program_count };

void print_spread(const char* what, const std::vector<double>& values, const char* unit)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::printf("%s: median %.3f%s (%.3f-%.3f)", what, median(values), unit, *low, *high);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6 || argc > 7) {
        static_cast<void>(std::fprintf(stderr,
                                       "usage: measure-benchmark WORK_DIR MEASURE_PROGRAM FLOOR_PROGRAM "
                                       "IMPORT_PROGRAM BEAT_AMPLITUDE_PROGRAM [ROUNDS]\n"));
        return 2;
    }
    const std::string work = std::filesystem::absolute(argv[1]).string();
    const int rounds = argc == 7 ? run_count(argv[6]) : 7;
    if (rounds < 1) {
        static_cast<void>(std::fprintf(stderr, "measure-benchmark: ROUNDS must be at least 1\n"));
        return 2;
    }
    const std::string record = work + "/record";
    const std::string imported = work + "/imported";
    std::uintmax_t signal_bytes = 0;
    try {
        std::filesystem::create_directories(record);
        signal_bytes = write_synthetic_mit(record, {"day", "day.dat", 212, rate, frames});
    } catch (const std::exception& error) {
        static_cast<void>(std::fprintf(stderr, "measure-benchmark: %s\n", error.what()));
        return 1;
    }
    const std::vector<std::string> commands[program_count] = {
        {argv[2], "--all", record + "/day.hea"},
        {argv[3], record + "/day.dat"},
        {argv[4], "-o", imported, record + "/day.hea"},
        {argv[5]},
    };
    const std::string dirs[program_count] = {work, work, work, imported};
    const std::string outs[program_count] = {work + "/all.out", work + "/floor.out", work + "/import.out",
                                             work + "/report.out"};
    // A first run of each, which also checks the report.
    for (int p = 0; p < program_count; ++p) {
        run_timed("measure-benchmark", dirs[p], commands[p], outs[p]);
    }
    const std::string all = read_all(outs[the_measure]);
    const std::string report = read_all(outs[the_program]);
    if (all.compare(0, report.size(), report) != 0) {
        static_cast<void>(
            std::fprintf(stderr, "measure-benchmark: the report's first lines are not beat-amplitude's\n"));
        return 1;
    }
    std::vector<double> seconds[3]; // the measure, the floor, the import and the program
    std::vector<double> over_floor;
    std::vector<double> over_import;
    long peak_kib = 0;
    for (int i = 0; i < rounds; ++i) {
        double round_seconds[program_count] = {0, 0, 0, 0};
        // In turn, each round starting one program later, so that none has
        // the warmer machine; the import and the program one after the other.
        for (int p = 0; p < 3; ++p) {
            const int which = (p + i) % 3;
            const int first = which == 2 ? the_import : which;
            const int last = which == 2 ? the_program : which;
            for (int q = first; q <= last; ++q) {
                const Timed_run run = run_timed("measure-benchmark", dirs[q], commands[q], outs[q]);
                round_seconds[q] = run.seconds;
                if (q == the_measure) {
                    peak_kib = std::max(peak_kib, run.peak_kib);
                }
            }
        }
        const double import_then_program = round_seconds[the_import] + round_seconds[the_program];
        seconds[0].push_back(round_seconds[the_measure]);
        seconds[1].push_back(round_seconds[the_floor]);
        seconds[2].push_back(import_then_program);
        over_floor.push_back(round_seconds[the_measure] / round_seconds[the_floor]);
        over_import.push_back(round_seconds[the_measure] / import_then_program);
    }
    const auto beats = static_cast<long>(std::count(all.begin(), all.end(), '\n'));
    std::printf("record: 24 h, 2 signals, format 212: %.1f MB, %ld beats; %d rounds, in turn\n",
                static_cast<double>(signal_bytes) / 1e6, beats, rounds);
    print_spread("measure --all", seconds[0], " s");
    std::printf(", peak memory %.1f MiB (aim at most 32): %s\n", static_cast<double>(peak_kib) / 1024,
                peak_kib <= aim_peak_kib ? "met" : "AIM MISSED");
    print_spread("floor (read, decode)", seconds[1], " s");
    std::printf("\n");
    print_spread("import + beat-amplitude", seconds[2], " s");
    std::printf("\n");
    print_spread("measure / floor", over_floor, "");
    std::printf(", aim at most %.1f: %s\n", aim_over_floor,
                median(over_floor) <= aim_over_floor ? "met" : "AIM MISSED");
    print_spread("measure / (import + beat-amplitude)", over_import, "");
    std::printf(", aim at most %.2f: %s\n", aim_over_import,
                median(over_import) <= aim_over_import ? "met" : "AIM MISSED");
    return 0;
}
