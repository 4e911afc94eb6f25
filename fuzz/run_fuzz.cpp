// The whole run on any beat list and signal, against the same run worked out
// the plain way (getline, a character loop for the columns, strtol, strtod):
// where that gives a report, the run writes exactly it and nothing on stderr
// and succeeds; otherwise it writes nothing, one error line on stderr, and
// fails.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "getline_reading.h"
#include "parse_number.h"
#include "run.h"

namespace {

// The run reads fixed names in the current folder, so each input runs in a
// folder of its own; the fuzzer's own folder is restored after it, for its
// corpus and the inputs it saves.
int work_folder = -1;
int fuzzer_folder = -1;
char work_folder_name[] = "/tmp/beat-amplitude-fuzz-XXXXXX";

// libFuzzer ends a run with exit: the folder and its two files go then (a
// crash keeps them, beside the input it saves).
void remove_work_folder()
{
    (void)unlinkat(work_folder, "100.qrs", 0);
    (void)unlinkat(work_folder, "100_extracted.dat", 0);
    (void)rmdir(work_folder_name);
}

void change_folder(int folder)
{
    if (fchdir(folder) != 0) {
        std::perror("beat-amplitude fuzz folder");
        std::abort();
    }
}

void write_whole(const char* name, const std::string& content)
{
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr || std::fwrite(content.data(), 1, content.size(), file) != content.size() ||
        std::fclose(file) != 0) {
        std::perror(name);
        std::abort();
    }
}

// The report the run must write, or nothing where it must fail.
std::optional<std::string> expected_report(const std::string& beats, const std::string& signal)
{
    std::vector<long long> positions;
    const std::vector<std::string> beat_lines = getline_lines(beats);
    for (std::size_t i = 0; i < beat_lines.size() && i < 1000; ++i) {
        std::vector<std::string> columns(1);
        for (const char c : beat_lines[i]) {
            if (c != ' ') {
                columns.back() += c;
            } else if (!columns.back().empty()) {
                columns.emplace_back();
            }
        }
        if (columns.back().empty()) {
            columns.pop_back();
        }
        if (columns.size() < 5) {
            return std::nullopt;
        }
        // A position beyond 32 bits is an error of its own.
        const long wide = std::strtol(columns[4].c_str(), nullptr, 10);
        if (wide < std::numeric_limits<std::int32_t>::min() ||
            wide > std::numeric_limits<std::int32_t>::max()) {
            return std::nullopt;
        }
        positions.push_back(wide);
    }
    std::vector<float> samples;
    for (const std::string& line : getline_lines(signal)) {
        samples.push_back(strtod_sample(line));
    }
    std::ostringstream report;
    for (const long long position : positions) {
        if (position + 16 < 0 || position + 37 >= static_cast<long long>(samples.size())) {
            return std::nullopt;
        }
        report << samples[static_cast<std::size_t>(position + 16)] -
                      samples[static_cast<std::size_t>(position + 37)]
               << '\n';
    }
    return report.str();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/)
{
    if (mkdtemp(work_folder_name) == nullptr ||
        (work_folder = open(work_folder_name, O_RDONLY | O_DIRECTORY)) < 0 ||
        (fuzzer_folder = open(".", O_RDONLY | O_DIRECTORY)) < 0 || std::atexit(remove_work_folder) != 0) {
        std::perror("beat-amplitude fuzz folder");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    // The first two bytes tell where the beat list ends and the signal begins.
    const std::size_t split_at = (data[0] | static_cast<std::size_t>(data[1]) << 8U) % (size - 1);
    const char* const rest = reinterpret_cast<const char*>(data) + 2;
    const std::string beats(rest, split_at);
    const std::string signal(rest + split_at, size - 2 - split_at);

    change_folder(work_folder);
    write_whole("100.qrs", beats);
    write_whole("100_extracted.dat", signal);
    std::ostringstream out;
    std::string error;
    const int status = run(out, error, fastest_kernel());
    change_folder(fuzzer_folder);

    const std::string report = out.str();
    const std::optional<std::string> expected = expected_report(beats, signal);
    if (expected.has_value()) {
        if (status != 0 || report != *expected || !error.empty()) {
            std::abort();
        }
    } else if (status != 1 || !report.empty() || error.rfind("beat-amplitude: ", 0) != 0 ||
               error.find('\n') != error.size() - 1) {
        std::abort();
    }
    return 0;
}
