// Measures the QRS detector against reference beat annotations, beat by beat
// in the manner of ANSI/AAMI EC57 (a match within 150 ms, each beat used
// once), on every record of the MIT database folders given (each with its
// RECORDS file and .atr annotations), in a table per record and in total;
// then times the detector on a 24-hour two-signal record (format 212, made
// here with the tests' MIT writer) against reading and decoding it, on one
// thread.
//
//   detector-benchmark WORK_DIR [ROUNDS] [DATABASE_FOLDER]...
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "beat_match.h"
#include "detected_beats.h"
#include "mit_record.h"
#include "qrs_detector.h"
#include "synthetic_mit.h"
#include "timed_run.h"

namespace {

std::vector<long long> samples_of(const std::vector<Record_beat>& beats)
{
    std::vector<long long> samples;
    samples.reserve(beats.size());
    for (const Record_beat& beat : beats) {
        samples.push_back(beat.sample);
    }
    return samples;
}

void print_row(const std::string& name, const Beat_match& match)
{
    std::printf("| %s | %lld | %lld | %lld | %.2f | %.2f | %lld | %lld |\n", name.c_str(),
                match.true_positives, match.false_negatives, match.false_positives, sensitivity(match),
                positive_predictivity(match), offset_quantile(match, 0.5), offset_quantile(match, 0.95));
}

// The match of the detector's beats in the record's first signal against
// its .atr annotations.
Beat_match record_match(const std::string& header)
{
    Record record = read_mit_record(header, Signal_choice{}, "atr");
    hold_samples(record);
    const std::vector<long long> found = detect_qrs(record.samples, record.rate);
    return match_beats(samples_of(record.beats), found, std::lround(0.15 * record.rate));
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        static_cast<void>(
            std::fprintf(stderr, "usage: detector-benchmark WORK_DIR [ROUNDS] [DATABASE_FOLDER]...\n"));
        return 2;
    }
    const std::string work = std::filesystem::absolute(argv[1]).string();
    int rounds = 5;
    int first_folder = 2;
    if (argc > 2 && run_count(argv[2]) > 0) {
        rounds = run_count(argv[2]);
        first_folder = 3;
    }
    try {
        std::printf("| record | TP | FN | FP | Se %% | +P %% | median \\|offset\\| | 95th \\|offset\\| |\n");
        std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
        Beat_match total;
        for (int i = first_folder; i < argc; ++i) {
            const std::filesystem::path folder = argv[i];
            Beat_match database;
            std::ifstream names(folder / "RECORDS");
            for (std::string name; std::getline(names, name);) {
                if (name.empty()) {
                    continue;
                }
                const Beat_match match = record_match((folder / (name + ".hea")).string());
                print_row(folder.filename().string() + "/" + name, match);
                add_match(database, match);
            }
            print_row(folder.filename().string() + " (all)", database);
            add_match(total, database);
        }
        if (first_folder < argc) {
            print_row("total", total);
        }

        const std::string record = work + "/record";
        std::filesystem::create_directories(record);
        const long long frames = 24LL * 3600 * 360;
        if (!std::filesystem::exists(record + "/day.atr")) {
            write_synthetic_mit(record, {"day", "day.dat", 212, 360, frames});
        }
        const std::string header = record + "/day.hea";
        std::vector<double> read_seconds;
        std::vector<double> detect_seconds;
        Beat_match synthetic;
        for (int round = 0; round < rounds; ++round) {
            const auto start = std::chrono::steady_clock::now();
            Record day = read_mit_record(header, Signal_choice{}, "atr");
            hold_samples(day);
            read_seconds.push_back(seconds_since(start));
            const auto detect_start = std::chrono::steady_clock::now();
            const std::vector<long long> found = detect_qrs(day.samples, day.rate);
            detect_seconds.push_back(seconds_since(detect_start));
            synthetic = match_beats(samples_of(day.beats), found, std::lround(0.15 * day.rate));
        }
        print_row("synthetic 24 h", synthetic);
        const double ratio = median(detect_seconds) / median(read_seconds);
        std::printf("24-hour record, %d rounds: reading and decoding median %.3f s, detecting %.3f s: "
                    "%.2f times, aim at most 5: %s\n",
                    rounds, median(read_seconds), median(detect_seconds), ratio,
                    ratio <= 5 ? "met" : "AIM MISSED");
    } catch (const std::exception& error) {
        static_cast<void>(std::fprintf(stderr, "detector-benchmark: %s\n", error.what()));
        return 1;
    }
    return 0;
}
