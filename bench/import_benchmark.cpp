// Times beat-amplitude-import on a 24-hour two-channel MIT record (format
// 212, 360 samples per second, made here with the tests' MIT writer) against
// beat-amplitude's measurement of the two files it makes: runs each several
// times, alternating, and prints the median times, their ratio and each
// program's peak memory.
//
//   import-benchmark WORK_DIR IMPORT_PROGRAM BEAT_AMPLITUDE_PROGRAM [RUNS]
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
    std::uintmax_t signal_bytes = 0;
    try {
        std::filesystem::create_directories(record);
        signal_bytes = write_synthetic_mit(record, {"day", "day.dat", 212, rate, frames});
    } catch (const std::exception& error) {
        static_cast<void>(std::fprintf(stderr, "import-benchmark: %s\n", error.what()));
        return 1;
    }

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
