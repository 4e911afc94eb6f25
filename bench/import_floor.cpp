// The least work of importing the benchmark's record: read its signal file,
// decode the first signal of each format-212 frame of two (its 12 bits),
// write each sample's text (made once for each of the 4096 codes, by the
// importer's own sample_text) and a line break to a new file in place of the
// old one. The benchmark checks that the result is byte-identical to the
// importer's signal file, and times the import against this. Gain and
// baseline are the benchmark record's (200 and 0).
//
//   import-floor SIGNAL_FILE OUT_FILE
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "inputs_writer.h"
#include "parse_number.h"
#include "sign_extend.h"
#include "system_calls.h"

namespace {

constexpr std::size_t frame_bytes = 3;
constexpr std::size_t block_frames = std::size_t{1} << 18U;
constexpr double gain = 200;

struct Line {
    char text[sample_text_size + 1];
    std::size_t size;
};

int fail(const char* name)
{
    static_cast<void>(std::fprintf(stderr, "import-floor: %s: %s\n", name, std::strerror(errno)));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        static_cast<void>(std::fprintf(stderr, "usage: import-floor SIGNAL_FILE OUT_FILE\n"));
        return 2;
    }
    // The line of each 12-bit code.
    std::vector<Line> lines(4096);
    for (std::uint32_t code = 0; code < lines.size(); ++code) {
        Line& line = lines[code];
        line.size = sample_text(nearest_float(sign_extend(code, 12) / gain), line.text);
        line.text[line.size++] = '\n';
    }
    const File_descriptor in(::open(argv[1], O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) {
        return fail(argv[1]);
    }
    // The old file goes, as the one an import replaces goes: emptied in
    // place instead (O_TRUNC), it would make ext4 allocate the new file's
    // blocks and start writing them at its close, which an import's new file
    // is spared.
    if (::unlink(argv[2]) != 0 && errno != ENOENT) {
        return fail(argv[2]);
    }
    File_descriptor out(::open(argv[2], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.fd < 0) {
        return fail(argv[2]);
    }
    std::vector<std::uint8_t> frames(block_frames * frame_bytes);
    std::vector<char> text(block_frames * (sample_text_size + 1));
    std::size_t kept = 0; // bytes of an unfinished frame
    for (;;) {
        const ssize_t count =
            retry_interrupted([&] { return ::read(in.fd, frames.data() + kept, frames.size() - kept); });
        if (count < 0) {
            return fail(argv[1]);
        }
        if (count == 0) {
            break;
        }
        const std::size_t bytes = kept + static_cast<std::size_t>(count);
        const std::size_t whole = bytes / frame_bytes * frame_bytes;
        char* at = text.data();
        for (std::size_t i = 0; i < whole; i += frame_bytes) {
            const Line& line = lines[frames[i] | (frames[i + 1] & 0x0FU) << 8U];
            std::memcpy(at, line.text, sizeof line.text);
            at += line.size;
        }
        if (!write_all(out.fd, {text.data(), static_cast<std::size_t>(at - text.data())})) {
            return fail(argv[2]);
        }
        kept = bytes - whole;
        std::memmove(frames.data(), frames.data() + whole, kept);
    }
    return close_now(out) ? 0 : fail(argv[2]);
}
