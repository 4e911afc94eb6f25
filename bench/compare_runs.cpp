// Times programs against the straightforward getline + atof reading on one
// record, in the states that users meet, alternating within each round:
//   quiet          the program run back to back with itself;
//   after getline  the program right after a run of getline + atof, which
//                  has just handed back the memory of its samples;
//   wave           as many runs at once as there are processors, one per
//                  copy of the record (with --wave): a batch's state, where
//                  every process also pays for its fresh memory.
// Every report, of every folder of a wave too, must be byte-identical to
// getline + atof's. For each program and state it prints the median time,
// the time per sample (in a wave, over all its runs' samples), the median
// ratio to getline + atof with its spread (the lowest and highest of the
// rounds), and peak memory; with --aims it says for the first program
// whether each aim is met. With --each-kernel, FORCED (beat-amplitude-forced)
// is run after the programs once with each kernel this processor supports.
//
//   compare-runs [--wave DIR] [--aims QUIET,AFTER,WAVE] [--each-kernel FORCED] RECORD_DIR ROUNDS
//                YARDSTICK PROGRAM...
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "line_reader.h"
#include "sample_kernels.h"
#include "timed_run.h"

namespace {

constexpr double samples_per_hour = 360.0 * 3600.0;
constexpr const char* caller = "compare-runs";
constexpr const char* report_name = ".compare-runs.out";

enum State { quiet, after_getline, wave, state_count };

struct Times {
    std::vector<double> seconds;
    std::vector<double> ratios; // getline + atof's time in the same round over this one
};

struct Program {
    std::vector<std::string> argv; // its path, then its arguments
    std::string name;
    Times states[state_count];
    long peak_kib = 0;
};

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
        list += std::string(list.empty() ? "" : " ") + kernel.name;
    }
    return list;
}

[[noreturn]] void fail(const std::string& message)
{
    static_cast<void>(std::fprintf(stderr, "%s: %s\n", caller, message.c_str()));
    std::exit(1);
}

// `path` made absolute: the programs run from the record's folder, so the
// path must not depend on ours.
std::string absolute_path(const char* path)
{
    char* const resolved = ::realpath(path, nullptr);
    if (resolved == nullptr) {
        fail(std::string(path) + ": " + std::strerror(errno));
    }
    std::string absolute(resolved);
    std::free(resolved);
    return absolute;
}

// A copy of the record's two files in each of `count` folders under `dir`,
// so that every run of a wave reads a file of its own.
std::vector<std::string> wave_folders(const std::string& record, const std::string& dir, long count)
{
    namespace fs = std::filesystem;
    std::vector<std::string> folders;
    for (long i = 1; i <= count; ++i) {
        const std::string folder = dir + "/" + std::to_string(i);
        std::error_code error;
        fs::create_directories(folder, error);
        for (const char* name : {"100.qrs", "100_extracted.dat"}) {
            if (!error) {
                fs::copy_file(record + "/" + name, folder + "/" + name, fs::copy_options::update_existing,
                              error);
            }
        }
        if (error) {
            fail(folder + ": " + error.message());
        }
        folders.push_back(folder);
    }
    // Written out before the first round, so that no wave shares the machine
    // with the system's writing of the copies: a batch's records are files
    // long on disk.
    ::sync();
    return folders;
}

void check_report(const std::string& path, const std::string& expected, const std::string& program)
{
    if (read_all(path) != expected) {
        fail(program + " gave a report that differs from getline + atof's, in " + path);
    }
}

const char* state_name(State state)
{
    switch (state) {
    case quiet:
        return "quiet";
    case after_getline:
        return "after getline";
    case wave:
    case state_count:
        break;
    }
    return "wave";
}

// The number that is the whole of `text`, or -1.
double number_of(const std::string& text)
{
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' ? number : -1;
}

// QUIET,AFTER,WAVE into `aims`; false where that is not the text.
bool read_aims(const std::string& text, double* aims)
{
    std::size_t at = 0;
    for (int s = 0; s < state_count; ++s) {
        const std::size_t end = s + 1 < state_count ? text.find(',', at) : text.size();
        if (end == std::string::npos) {
            return false;
        }
        aims[s] = number_of(text.substr(at, end - at));
        if (aims[s] < 0) {
            return false;
        }
        at = end + 1;
    }
    return true;
}

struct Options {
    std::string wave_dir;
    std::string forced; // the program that takes a kernel's name
    bool has_aims = false;
    double aims[state_count] = {0, 0, 0};
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    int first = 1;
    for (; first + 1 < argc && argv[first][0] == '-'; first += 2) {
        const std::string option = argv[first];
        if (option == "--wave") {
            options.wave_dir = argv[first + 1];
        } else if (option == "--aims" && read_aims(argv[first + 1], options.aims)) {
            options.has_aims = true;
        } else if (option == "--each-kernel") {
            options.forced = argv[first + 1];
        } else {
            break;
        }
    }
    const int rounds = argc - first >= 4 ? run_count(argv[first + 1]) : 0;
    if (rounds == 0) {
        static_cast<void>(std::fprintf(
            stderr, "usage: compare-runs [--wave DIR] [--aims QUIET,AFTER,WAVE] [--each-kernel FORCED] "
                    "RECORD_DIR ROUNDS YARDSTICK PROGRAM...\n(ROUNDS at least 1)\n"));
        return 2;
    }
    const std::string dir = argv[first];
    const std::string yardstick = absolute_path(argv[first + 2]);
    std::vector<Program> programs;
    for (int i = first + 3; i < argc; ++i) {
        const std::string path = absolute_path(argv[i]);
        programs.push_back({{path}, base_name(path), {}, 0});
    }
    if (!options.forced.empty()) {
        const std::string forced = absolute_path(options.forced.c_str());
        for (const Sample_kernel& kernel : supported_kernels()) {
            programs.push_back({{forced, kernel.name}, base_name(forced) + " " + kernel.name, {}, 0});
        }
    }

    const std::string signal_path = dir + "/100_extracted.dat";
    std::size_t bytes = 0;
    const std::size_t samples = count_lines(signal_path, bytes);
    if (samples == 0) {
        fail(signal_path + ": no samples");
    }
    const long processors = std::max(1L, ::sysconf(_SC_NPROCESSORS_ONLN));
    const std::vector<std::string> folders = options.wave_dir.empty()
                                                 ? std::vector<std::string>{}
                                                 : wave_folders(dir, options.wave_dir, processors);
    const std::string out_path = dir + "/" + report_name;

    // The report that every run must give.
    run_timed(caller, dir, {yardstick}, out_path);
    const std::string expected = read_all(out_path);

    std::vector<double> yardstick_seconds;
    std::vector<double> yardstick_wave_seconds;
    long yardstick_peak_kib = 0;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts one program later, so that none has the warmer
        // machine.
        for (std::size_t p = 0; p < programs.size(); ++p) {
            Program& program = programs[(p + static_cast<std::size_t>(round)) % programs.size()];
            const Timed_run alone = run_timed(caller, dir, {yardstick}, out_path);
            check_report(out_path, expected, yardstick);
            yardstick_seconds.push_back(alone.seconds);
            yardstick_peak_kib = std::max(yardstick_peak_kib, alone.peak_kib);
            // Right after getline + atof, then twice more back to back.
            for (const State state : {after_getline, quiet, quiet}) {
                const Timed_run run = run_timed(caller, dir, program.argv, out_path);
                check_report(out_path, expected, program.name);
                program.states[state].seconds.push_back(run.seconds);
                program.states[state].ratios.push_back(alone.seconds / run.seconds);
                program.peak_kib = std::max(program.peak_kib, run.peak_kib);
            }
        }
        if (folders.empty()) {
            continue;
        }
        const Timed_run yardstick_wave = run_wave(caller, folders, {yardstick}, report_name);
        yardstick_wave_seconds.push_back(yardstick_wave.seconds);
        yardstick_peak_kib = std::max(yardstick_peak_kib, yardstick_wave.peak_kib);
        for (const std::string& folder : folders) {
            check_report(folder + "/" + report_name, expected, yardstick);
        }
        for (std::size_t p = 0; p < programs.size(); ++p) {
            Program& program = programs[(p + static_cast<std::size_t>(round)) % programs.size()];
            const Timed_run run = run_wave(caller, folders, program.argv, report_name);
            for (const std::string& folder : folders) {
                check_report(folder + "/" + report_name, expected, program.name);
            }
            program.states[wave].seconds.push_back(run.seconds);
            program.states[wave].ratios.push_back(yardstick_wave.seconds / run.seconds);
            program.peak_kib = std::max(program.peak_kib, run.peak_kib);
        }
    }
    static_cast<void>(std::remove(out_path.c_str()));

    std::printf(
        "record of %.0f h: %zu samples, %.1f MB; %d rounds, alternating; beat-amplitude's kernel here: "
        "%s (of %s)\n",
        static_cast<double>(samples) / samples_per_hour, samples, static_cast<double>(bytes) / 1e6, rounds,
        fastest_kernel().name, kernel_list().c_str());
    std::printf("getline + atof (%s): %.3f s alone (median of %zu), %.1f ns a sample, peak memory %.1f MiB",
                base_name(yardstick).c_str(), median(yardstick_seconds), yardstick_seconds.size(),
                median(yardstick_seconds) / static_cast<double>(samples) * 1e9,
                static_cast<double>(yardstick_peak_kib) / 1024);
    if (!folders.empty()) {
        std::printf("; a wave of %zu at once %.3f s", folders.size(), median(yardstick_wave_seconds));
    }
    std::printf("\nevery report byte-identical to getline + atof's\n");
    std::printf("  %-30s %-13s %9s %10s %9s   %-17s %s\n", "program", "state", "median", "per sample",
                "ratio", "(lowest-highest)", "peak memory");
    for (const Program& program : programs) {
        const std::string& name = program.name;
        for (int s = 0; s < state_count; ++s) {
            const Times& times = program.states[s];
            if (times.seconds.empty()) {
                continue;
            }
            const auto [low, high] = std::minmax_element(times.ratios.begin(), times.ratios.end());
            const double seconds = median(times.seconds);
            std::printf("  %-30s %-13s %7.3f s %7.2f ns %8.1fx   (%.1fx-%.1fx)", s == 0 ? name.c_str() : "",
                        state_name(static_cast<State>(s)), seconds,
                        seconds / static_cast<double>(samples) * 1e9 /
                            (s == wave ? static_cast<double>(folders.size()) : 1.0),
                        median(times.ratios), *low, *high);
            if (s == 0) {
                std::printf("    %.1f MiB, %.2fx getline + atof's",
                            static_cast<double>(program.peak_kib) / 1024,
                            static_cast<double>(program.peak_kib) / static_cast<double>(yardstick_peak_kib));
            }
            std::printf("\n");
        }
    }
    if (options.has_aims) {
        const Program& shipped = programs.front();
        const std::string& name = shipped.name;
        for (int s = 0; s < state_count; ++s) {
            const Times& times = shipped.states[s];
            if (times.ratios.empty()) {
                continue;
            }
            const double ratio = median(times.ratios);
            std::printf("%s %s: %.2fx getline + atof, aim at least %.0fx: %s\n", name.c_str(),
                        state_name(static_cast<State>(s)), ratio, options.aims[s],
                        ratio >= options.aims[s] ? "met" : "AIM MISSED");
        }
        const double memory = static_cast<double>(shipped.peak_kib) / static_cast<double>(yardstick_peak_kib);
        std::printf("%s peak memory: %.2fx getline + atof's, aim at most 1x: %s\n", name.c_str(), memory,
                    memory <= 1 ? "met" : "AIM MISSED");
    }
    return 0;
}
