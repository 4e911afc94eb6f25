#pragma once

#include <string>
#include <vector>

// One run of a program under the benchmark, or a wave of runs at once: the
// wall time until the last one ended and the largest peak memory.
struct Timed_run {
    double seconds = 0;
    long peak_kib = 0;
};

// Runs `argv` (a path, then its arguments) in the folder `dir` with its
// stdout in `out_path` and waits for it; a run that cannot start or that
// fails ends the benchmark, with `caller` naming it in the message.
Timed_run run_timed(const char* caller, const std::string& dir, const std::vector<std::string>& argv,
                    const std::string& out_path);

// Runs `argv` once in each of `dirs`, all at once, each with its stdout in
// its folder's file `out_name`, and waits for them all; as run_timed.
Timed_run run_wave(const char* caller, const std::vector<std::string>& dirs,
                   const std::vector<std::string>& argv, const std::string& out_name);

// The number of runs that the argument `text` asks for: a whole number from
// 1, or 0 where it is none.
int run_count(const char* text);

// The whole of the file `path` (empty where it cannot be read).
std::string read_all(const std::string& path);

// The median of `values`, which are not empty.
double median(std::vector<double> values);
