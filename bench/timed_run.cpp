/*
 * Starts programs as child processes and times them from before the fork until they have been
 * waited for, so starting and ending a process count in the seconds. A single run and a wave use
 * the same two steps, start_run and finish_run, but a wave makes all its starts before its first
 * wait. A child that cannot start leaves with status 127, which the waiting parent treats like any
 * failed run, by ending the benchmark.
 */
#include "timed_run.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t start_run(const char* caller, const std::string& dir, const std::vector<std::string>& argv,
                const std::string& out_path)
{
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror(caller);
        std::exit(1);
    }
    if (pid == 0) {
        // Opened before the folder change, so that a relative out_path is taken from the caller's
        // folder and not from dir.
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::chdir(dir.c_str()) != 0) {
            std::perror(caller);
            // _Exit skips the exit handlers and the stdio buffers copied from the parent, whose
            // pending output would otherwise be written twice.
            std::_Exit(127);
        }
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& arg : argv) {
            args.push_back(const_cast<char*>(arg.c_str()));
        }
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        std::perror(args[0]);
        std::_Exit(127);
    }
    return pid;
}

// Waits for the run `pid` of `program` and returns its peak memory.
long finish_run(const char* caller, pid_t pid, const std::string& program)
{
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        std::perror(caller);
        std::exit(1);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        static_cast<void>(std::fprintf(stderr, "%s: %s failed\n", caller, program.c_str()));
        std::exit(1);
    }
    return usage.ru_maxrss;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

Timed_run run_timed(const char* caller, const std::string& dir, const std::vector<std::string>& argv,
                    const std::string& out_path)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = start_run(caller, dir, argv, out_path);
    Timed_run run;
    run.peak_kib = finish_run(caller, pid, argv[0]);
    run.seconds = seconds_since(start);
    return run;
}

Timed_run run_wave(const char* caller, const std::vector<std::string>& dirs,
                   const std::vector<std::string>& argv, const std::string& out_name)
{
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> pids;
    pids.reserve(dirs.size());
    for (const std::string& dir : dirs) {
        pids.push_back(start_run(caller, dir, argv, dir + '/' += out_name));
    }
    Timed_run wave;
    // Waiting in the order of starting still ends only after the last run has; the peak is the
    // largest single run's, not the sum.
    for (const pid_t pid : pids) {
        wave.peak_kib = std::max(wave.peak_kib, finish_run(caller, pid, argv[0]));
    }
    wave.seconds = seconds_since(start);
    return wave;
}

std::string read_all(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // For an even count the two middle values are averaged: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int run_count(const char* text)
{
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(text, &end, 10);
    // Text such as "12x" stops short of its end and "" converts nothing, so both give 0.
    const bool whole = end != text && *end == '\0' && errno == 0;
    return whole && count >= 1 && count <= 1000000 ? static_cast<int>(count) : 0;
}
