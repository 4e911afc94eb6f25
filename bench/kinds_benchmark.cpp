// Times beat-amplitude-import on a 24-hour record of each kind against the
// plain import of a 24-hour two-signal MIT record in format 212 at 360 per
// second: an EDF+ file of one signal at 360, a multi-segment record of 24
// one-hour segments in format 212, a two-signal record in FLAC format 516
// (where the build has libFLAC), and a 250-per-second record in format 212
// with --resample. The kinds run in turn in each round, each round starting
// one kind later, and each kind's ratio to the plain import of its round is
// printed as a median with its spread (the lowest and highest of the
// rounds), with its peak memory and whether each aim is met. The machine
// may be shared: the spread shows how much the others' work moved it.
//
//   kinds-benchmark WORK_DIR IMPORT_PROGRAM [ROUNDS]
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "synthetic_mit.h"
#include "synthetic_records.h"
#include "timed_run.h"

namespace {

constexpr long long day = 24LL * 3600;

struct Kind {
    const char* name;
    const char* folder; // in the work folder
    std::string record; // the import's argument, in the kind's folder
    std::vector<std::string> options;
    double aim; // the most time, over the plain import's
};

constexpr double memory_aim_mib = 32;

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        static_cast<void>(std::fprintf(stderr, "usage: kinds-benchmark WORK_DIR IMPORT_PROGRAM [ROUNDS]\n"));
        return 2;
    }
    const std::string work = std::filesystem::absolute(argv[1]).string();
    const std::string import = argv[2];
    const int rounds = argc == 4 ? run_count(argv[3]) : 5;
    if (rounds < 1) {
        static_cast<void>(std::fprintf(stderr, "kinds-benchmark: ROUNDS must be at least 1\n"));
        return 2;
    }
    std::vector<Kind> kinds = {
        {"plain MIT 212", "plain", "day", {}, 1},
        {"EDF+, one signal", "edf", "day.edf", {}, 1.5},
        {"24 segments of 212", "segments", "day", {}, 1.3},
#ifdef BEAT_AMPLITUDE_FLAC
        {"FLAC 516, two signals", "flac", "day", {}, 5},
#endif
        {"212 at 250 Hz, --resample", "resample", "day", {"--resample"}, 15},
    };
    try {
        for (const Kind& kind : kinds) {
            const std::string dir = work + "/" + kind.folder;
            if (std::filesystem::exists(dir + "/made")) {
                continue;
            }
            std::filesystem::create_directories(dir);
            const std::string folder = kind.folder;
            if (folder == "plain") {
                write_synthetic_mit(dir, {"day", "day.dat", 212, 360, day * 360});
            } else if (folder == "edf") {
                write_synthetic_edf(dir + "/day.edf", 360, day);
            } else if (folder == "segments") {
                write_synthetic_segments(dir, "day", 24, 3600);
            } else if (folder == "flac") {
#ifdef BEAT_AMPLITUDE_FLAC
                write_synthetic_flac(dir, "day", day);
#endif
            } else {
                write_synthetic_mit(dir, {"day", "day.dat", 212, 250, day * 250});
            }
            write_whole(dir + "/made", "");
        }
    } catch (const std::exception& error) {
        static_cast<void>(std::fprintf(stderr, "kinds-benchmark: %s\n", error.what()));
        return 1;
    }
    const std::size_t count = kinds.size();
    const auto command = [&](const Kind& kind) {
        std::vector<std::string> words = {import};
        words.insert(words.end(), kind.options.begin(), kind.options.end());
        words.insert(words.end(), {"-o", "imported", kind.record});
        return words;
    };
    std::vector<std::vector<double>> seconds(count);
    std::vector<std::vector<double>> ratios(count);
    std::vector<long> peak_kib(count, 0);
    for (int round = 0; round < rounds; ++round) {
        std::vector<double> round_seconds(count);
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t which = (k + static_cast<std::size_t>(round)) % count;
            const std::string dir = work + "/" + kinds[which].folder;
            const Timed_run run =
                run_timed("kinds-benchmark", dir, command(kinds[which]), dir + "/import.out");
            round_seconds[which] = run.seconds;
            seconds[which].push_back(run.seconds);
            peak_kib[which] = std::max(peak_kib[which], run.peak_kib);
        }
        for (std::size_t k = 0; k < count; ++k) {
            ratios[k].push_back(round_seconds[k] / round_seconds[0]);
        }
    }
    std::printf("24-hour records, %d rounds, the kinds in turn; ratios to the plain import of the same round "
                "(median, lowest-highest)\n",
                rounds);
    bool met = true;
    for (std::size_t k = 0; k < count; ++k) {
        const auto [low, high] = std::minmax_element(ratios[k].begin(), ratios[k].end());
        const double ratio = median(ratios[k]);
        const double mib = static_cast<double>(peak_kib[k]) / 1024;
        const bool kind_met = ratio <= kinds[k].aim && mib <= memory_aim_mib;
        met = met && kind_met;
        std::printf("%-27s median %6.3f s  %6.2fx (%.2f-%.2f), aim %4.1fx  peak %6.1f MiB, aim %.0f: %s\n",
                    kinds[k].name, median(seconds[k]), ratio, *low, *high, kinds[k].aim, mib, memory_aim_mib,
                    kind_met ? "met" : "AIM MISSED");
    }
    std::printf("%s\n", met ? "every aim met" : "SOME AIM MISSED");
    return 0;
}
