// The memory that reading a signal asks for follows its samples, not its
// bytes: files of long lines are read in an address space far smaller than
// they are. Each read runs in a child process under setrlimit(RLIMIT_AS).
#include "signal_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "address_sanitizer.h"
#include "temp_folder.h"

namespace {

// The address space this process holds now, in bytes.
std::uint64_t address_space()
{
    std::ifstream status("/proc/self/status");
    std::string field;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmSize:", 0) == 0) {
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    return 0;
}

// How reading a signal ended in the child: its exit status is the index.
const char* const outcomes[] = {"read whole", "read error", "wrong samples", "out of memory"};
enum Outcome { read_whole, read_error, wrong_samples, out_of_memory };

// Reads the signal `path` in a child whose address space may grow by
// `headroom` bytes at most (none: no limit), and checks that it holds
// `lines` samples, each `value`. The child's peak resident memory goes to
// `peak_kib`.
std::string read_in_little_memory(const std::string& path, std::uint64_t headroom, std::size_t lines,
                                  float value, long* peak_kib = nullptr)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{address_space() + headroom, RLIM_INFINITY};
        int outcome = read_whole;
        try {
            if (headroom != 0 && setrlimit(RLIMIT_AS, &limit) != 0) {
                std::_Exit(read_error);
            }
            std::vector<float> signal;
            if (!read_signal(path.c_str(), signal, fastest_kernel()).empty()) {
                outcome = read_error;
            } else if (signal.size() != lines || std::count(signal.begin(), signal.end(), value) !=
                                                     static_cast<std::ptrdiff_t>(lines)) {
                outcome = wrong_samples;
            }
        } catch (const std::bad_alloc&) {
            outcome = out_of_memory;
        }
        std::_Exit(outcome);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) >= static_cast<int>(std::size(outcomes))) {
        return "no exit status of its own";
    }
    if (peak_kib != nullptr) {
        *peak_kib = usage.ru_maxrss;
    }
    return outcomes[WEXITSTATUS(status)];
}

// A line of a 12-lead export: 80 bytes, 13 samples.
const std::string export_line =
    "0.050,0.055,0.060,0.065,0.070,0.075,0.080,0.085,0.090,0.095,0.100,0.105,0.110\n";

// Each maker writes its signal file at `path` and says what went wrong, or
// nothing.

// A one-hour 12-lead export: 1.3 million lines of 80 bytes, 101 MB, 5 MB of
// samples.
std::string write_long_lines(const std::string& path)
{
    std::ofstream file(path, std::ios::binary);
    for (std::size_t i = 0; i < 1'300'000; ++i) {
        file << export_line;
    }
    return file.flush() ? "" : "cannot write " + path;
}

// Ten million short lines, 20 MB, of 40 MB of samples.
std::string write_short_lines(const std::string& path)
{
    std::ofstream file(path, std::ios::binary);
    std::string text;
    for (std::size_t i = 0; i < 10'000'000; ++i) {
        text += "1\n";
    }
    file << text;
    return file.flush() ? "" : "cannot write " + path;
}

// A sparse file of 2 GiB: 2048 lines of a mebibyte of NUL bytes each, which
// read as 0.
std::string write_sparse_lines(const std::string& path)
{
    const off_t line_size = off_t{1} << 20U;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return "cannot make " + path;
    }
    bool written = true;
    for (std::size_t i = 1; i <= 2048; ++i) {
        written = written && ::pwrite(fd, "\n", 1, static_cast<off_t>(i) * line_size - 1) == 1;
    }
    ::close(fd);
    return written ? "" : "cannot write " + path;
}

// A first mebibyte of short lines, then a sparse gibibyte of long ones: 2 MB
// of samples, where the first block suggests two gigabytes of them.
constexpr std::size_t short_lines = std::size_t{1} << 19U; // "0\n": a mebibyte
constexpr std::size_t long_lines = 1024;

std::string write_overstating_first_block(const std::string& path)
{
    const off_t line_size = off_t{1} << 20U;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
        return "cannot make " + path;
    }
    std::string first;
    for (std::size_t i = 0; i < short_lines; ++i) {
        first += "0\n";
    }
    bool written = ::write(fd, first.data(), first.size()) == static_cast<ssize_t>(first.size());
    for (std::size_t i = 2; i <= long_lines + 1; ++i) {
        written = written && ::pwrite(fd, "\n", 1, static_cast<off_t>(i) * line_size - 1) == 1;
    }
    ::close(fd);
    return written ? "" : "cannot write " + path;
}

// A signal file read whole in an address space that may grow by only
// `headroom_mib`: far less than room for as many samples as its bytes, but
// enough for the samples, `lines` of them, each `value`.
struct Small_memory_case {
    const char* name;
    std::string (*write)(const std::string& path);
    std::size_t lines;
    std::uint64_t headroom_mib;
    float value;
};

void PrintTo(const Small_memory_case& c, std::ostream* os)
{
    *os << c.name;
}

const Small_memory_case small_memory_cases[] = {
    // Room for as many samples as the file has bytes would not fit in 64
    // MiB; the samples do, many times over.
    {"LongLinesInAnAddressSpaceSmallerThanTheFile", write_long_lines, 1'300'000, 64, 0.05F},
    // The room asked for is the samples' 40 MB and a small margin, which fit
    // in 72 MiB where room for four times the samples, or growth by doubling
    // to them, would not.
    {"ShortLinesInLittleMoreThanTheirSamples", write_short_lines, 10'000'000, 72, 1.0F},
    {"ASparseFileInAnAddressSpaceSmallerThanTheFile", write_sparse_lines, 2048, 512, 0.0F},
    // The room that the first block suggests does not fit, but the samples
    // do.
    {"AFileWhoseFirstBlockOverstatesItsSamples", write_overstating_first_block, short_lines + long_lines, 256,
     0.0F},
};

class ReadsInLittleMemory : public testing::TestWithParam<Small_memory_case> {};

TEST_P(ReadsInLittleMemory, TheWholeSignal)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    const Small_memory_case& c = GetParam();
    const Temp_folder folder;
    const std::string path = folder.path + "/100_extracted.dat";
    ASSERT_EQ(c.write(path), "");
    EXPECT_EQ(read_in_little_memory(path, c.headroom_mib << 20U, c.lines, c.value), "read whole");
}

INSTANTIATE_TEST_SUITE_P(SignalMemory, ReadsInLittleMemory, testing::ValuesIn(small_memory_cases),
                         testing::PrintToStringParamName());

// Where the system would grant room for as many samples as the file's bytes
// could hold, the room asked for is still the samples' and a small margin:
// 20,000 lines of 80 bytes, a dozen blocks.
TEST(SignalMemory, AsksForRoomForTheSamplesNotForTheBytes)
{
    const Temp_folder folder;
    const std::string path = folder.path + "/100_extracted.dat";
    const std::size_t lines = 20'000;
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += export_line;
    }
    write_file(path, text);
    std::vector<float> signal;
    ASSERT_EQ(read_signal(path.c_str(), signal, fastest_kernel()), "");
    ASSERT_EQ(signal.size(), lines);
    EXPECT_LE(signal.capacity(), 2 * lines);
}

// Where that room is granted, only a few mebibytes of it beyond the samples
// are made present.
TEST(SignalMemory, MakesPresentLittleMoreThanTheSamplesOfAnOverstatedRoom)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    const Temp_folder folder;
    const std::string path = folder.path + "/100_extracted.dat";
    ASSERT_EQ(write_overstating_first_block(path), "");
    long peak_kib = 0;
    EXPECT_EQ(read_in_little_memory(path, 0, short_lines + long_lines, 0.0F, &peak_kib), "read whole");
    EXPECT_LT(peak_kib, 64 * 1024);
}

} // namespace
