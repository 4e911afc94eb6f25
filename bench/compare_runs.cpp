// Times beat-amplitude against the straightforward getline + atof reading on
// one record: runs each program several times, alternating, in the record's
// folder, checks that their reports are byte-identical, and prints the median
// times, the speed-up, the signal's MB/s and each program's peak memory.
//
//   compare-runs RECORD_DIR PROGRAM STRAIGHTFORWARD [RUNS]
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Run {
    double seconds = 0;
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

// Runs `program` in `dir` with its stdout in `out_path`; exits on failure.
Run run_once(const std::string& dir, const std::string& program, const std::string& out_path)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("compare-runs: fork");
        std::exit(1);
    }
    if (pid == 0) {
        const int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::chdir(dir.c_str()) != 0) {
            std::perror("compare-runs");
            std::_Exit(127);
        }
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        std::perror(program.c_str());
        std::_Exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) {
        std::perror("compare-runs: wait4");
        std::exit(1);
    }
    Run run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "compare-runs: %s failed\n", program.c_str());
        std::exit(1);
    }
    run.peak_kib = usage.ru_maxrss;
    run.report = read_all(out_path);
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: compare-runs RECORD_DIR PROGRAM STRAIGHTFORWARD [RUNS]\n");
        return 2;
    }
    const std::string dir = argv[1];
    const std::string programs[] = {argv[2], argv[3]};
    const int runs = argc == 5 ? std::atoi(argv[4]) : 7;
    if (runs < 1) {
        std::fprintf(stderr, "compare-runs: RUNS must be at least 1\n");
        return 2;
    }
    struct stat signal_status {};
    if (::stat((dir + "/100_extracted.dat").c_str(), &signal_status) != 0) {
        std::fprintf(stderr, "compare-runs: %s/100_extracted.dat: %s\n", dir.c_str(), std::strerror(errno));
        return 1;
    }
    const double megabytes = static_cast<double>(signal_status.st_size) / 1e6;
    const std::string out_path = dir + "/.compare-runs.out";

    std::vector<double> seconds[2];
    long peak_kib[2] = {0, 0};
    std::string reports[2];
    for (int i = 0; i < runs; ++i) {
        for (int p = 0; p < 2; ++p) {
            // Alternating, and starting with the other program every second
            // round, so that neither has the warmer machine.
            const int which = i % 2 == 0 ? p : 1 - p;
            Run run = run_once(dir, programs[which], out_path);
            seconds[which].push_back(run.seconds);
            peak_kib[which] = std::max(peak_kib[which], run.peak_kib);
            if (reports[which].empty()) {
                reports[which] = std::move(run.report);
            } else if (run.report != reports[which]) {
                std::fprintf(stderr, "compare-runs: %s gave two different reports\n",
                             programs[which].c_str());
                return 1;
            }
        }
    }
    std::remove(out_path.c_str());

    const bool identical = reports[0] == reports[1];
    const double times[] = {median(seconds[0]), median(seconds[1])};
    std::printf("signal: %.1f MB, %d runs each, alternating\n", megabytes, runs);
    const char* names[] = {"beat-amplitude", "getline + atof"};
    for (int p = 0; p < 2; ++p) {
        std::printf("%-15s median %.3f s  %7.1f MB/s  peak memory %.1f MiB\n", names[p], times[p],
                    megabytes / times[p], static_cast<double>(peak_kib[p]) / 1024);
    }
    std::printf("speed-up: %.2fx   peak memory ratio: %.3f   reports byte-identical: %s\n",
                times[1] / times[0], static_cast<double>(peak_kib[0]) / static_cast<double>(peak_kib[1]),
                identical ? "yes" : "NO");
    return identical ? 0 : 1;
}
