// The whole run on any beat list and signal: it either writes a complete
// report (a line for each of the first 1000 lines of the beat list) and
// succeeds with nothing on stderr, or writes nothing, one error line on
// stderr, and fails.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "run.h"

namespace {

void write_whole(const char* name, const char* data, std::size_t size)
{
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
        std::perror(name);
        std::abort();
    }
}

std::size_t line_count(const std::string& text)
{
    std::size_t lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    return lines + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

} // namespace

namespace {

// The run reads fixed names in the current folder, so each input runs in a
// folder of its own; the fuzzer's own folder is restored after it, for its
// corpus and the inputs it saves.
int work_folder = -1;
int fuzzer_folder = -1;

void change_folder(int folder)
{
    if (fchdir(folder) != 0) {
        std::perror("beat-amplitude fuzz folder");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char name[] = "/tmp/beat-amplitude-fuzz-XXXXXX";
    if (mkdtemp(name) == nullptr || (work_folder = open(name, O_RDONLY | O_DIRECTORY)) < 0 ||
        (fuzzer_folder = open(".", O_RDONLY | O_DIRECTORY)) < 0) {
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
    change_folder(work_folder);
    write_whole("100.qrs", rest, split_at);
    write_whole("100_extracted.dat", rest + split_at, size - 2 - split_at);
    std::ostringstream out;
    std::ostringstream err;
    const int status = run(out, err);
    change_folder(fuzzer_folder);
    const std::string report = out.str();
    const std::string error = err.str();
    if (status == 0) {
        const std::size_t beat_count = std::min<std::size_t>(line_count(beats), 1000);
        if (!error.empty() || line_count(report) != beat_count ||
            (!report.empty() && report.back() != '\n')) {
            std::abort();
        }
    } else if (status != 1 || !report.empty() || error.rfind("beat-amplitude: ", 0) != 0 ||
               error.find('\n') != error.size() - 1) {
        std::abort();
    }
    return 0;
}
