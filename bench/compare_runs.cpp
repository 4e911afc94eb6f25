// Times programs against the straightforward getline + atof reading on one
// record: runs each program several times in the record's folder, in turn,
// checks that every report is byte-identical to the yardstick's, and prints
// each program's median time, time per sample, MB/s and peak memory, with the
// speed-up and memory ratio against the yardstick.
//
//   compare-runs RECORD_DIR RUNS YARDSTICK PROGRAM...
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "line_reader.h"
#include "sample_kernels.h"
#include "timed_run.h"

namespace {

constexpr double samples_per_hour = 360.0 * 3600.0;

struct Program {
    std::string path;
    std::vector<double> seconds;
    long peak_kib = 0;
    std::string report;
};

std::string read_all(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The lines of a file, as the program reads them: the samples of a signal.
std::size_t count_lines(const std::string& path, std::size_t& bytes)
{
    std::size_t lines = 0;
    bytes = 0;
    read_line_chunks(path.c_str(), std::size_t{1} << 20U, [&](std::string_view chunk) {
        lines += static_cast<std::size_t>(std::count(chunk.begin(), chunk.end(), '\n')) +
                 (chunk.back() != '\n' ? 1 : 0);
        bytes += chunk.size();
        return true;
    });
    return lines;
}

std::string base_name(const std::string& path)
{
    return path.substr(path.find_last_of('/') + 1);
}

std::string kernel_list()
{
    std::string list;
    for (const Sample_kernel kernel : supported_kernels()) {
        list += std::string(list.empty() ? "" : " ") + kernel_name(kernel);
    }
    return list;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        static_cast<void>(std::fprintf(stderr, "usage: compare-runs RECORD_DIR RUNS YARDSTICK PROGRAM...\n"));
        return 2;
    }
    const std::string dir = argv[1];
    const int runs = run_count(argv[2]);
    if (runs < 1) {
        static_cast<void>(std::fprintf(stderr, "compare-runs: RUNS must be at least 1\n"));
        return 2;
    }
    std::vector<Program> programs;
    for (int i = 3; i < argc; ++i) {
        // Run from the record's folder: the path must not depend on ours.
        char* const path = ::realpath(argv[i], nullptr);
        if (path == nullptr) {
            static_cast<void>(std::fprintf(stderr, "compare-runs: %s: %s\n", argv[i], std::strerror(errno)));
            return 1;
        }
        programs.push_back({path, {}, 0, {}});
        std::free(path);
    }
    const std::string signal_path = dir + "/100_extracted.dat";
    std::size_t bytes = 0;
    const std::size_t samples = count_lines(signal_path, bytes);
    if (samples == 0) {
        static_cast<void>(std::fprintf(stderr, "compare-runs: %s: no samples\n", signal_path.c_str()));
        return 1;
    }
    const double megabytes = static_cast<double>(bytes) / 1e6;
    const std::string out_path = dir + "/.compare-runs.out";

    for (int i = 0; i < runs; ++i) {
        // In turn, each round starting one program later, so that none has
        // the warmer machine.
        for (std::size_t p = 0; p < programs.size(); ++p) {
            Program& program = programs[(p + static_cast<std::size_t>(i)) % programs.size()];
            const Timed_run run = run_timed("compare-runs", dir, {program.path}, out_path);
            program.seconds.push_back(run.seconds);
            program.peak_kib = std::max(program.peak_kib, run.peak_kib);
            std::string report = read_all(out_path);
            if (program.report.empty()) {
                program.report = std::move(report);
            } else if (report != program.report) {
                static_cast<void>(std::fprintf(stderr, "compare-runs: %s gave two different reports\n",
                                               program.path.c_str()));
                return 1;
            }
        }
    }
    static_cast<void>(std::remove(out_path.c_str()));

    std::printf(
        "record of %.0f h: %zu samples, %.1f MB; %d runs each, in turn; beat-amplitude's kernel here: "
        "%s (of %s)\n",
        static_cast<double>(samples) / samples_per_hour, samples, megabytes, runs,
        kernel_name(default_sample_kernel()), kernel_list().c_str());
    std::printf("  %-30s %9s %11s %8s %12s %9s %7s  %s\n", "program", "median", "per sample", "MB/s",
                "peak memory", "speed-up", "memory", "report");
    const Program& yardstick = programs.front();
    const double yardstick_time = median(yardstick.seconds);
    bool identical = true;
    for (const Program& program : programs) {
        const double time = median(program.seconds);
        const bool same = program.report == yardstick.report;
        identical = identical && same;
        std::printf("  %-30s %7.3f s %8.2f ns %8.1f %8.1f MiB %8.2fx %7.3f  %s\n",
                    base_name(program.path).c_str(), time, time / static_cast<double>(samples) * 1e9,
                    megabytes / time, static_cast<double>(program.peak_kib) / 1024, yardstick_time / time,
                    static_cast<double>(program.peak_kib) / static_cast<double>(yardstick.peak_kib),
                    same ? "identical" : "DIFFERENT");
    }
    return identical ? 0 : 1;
}
