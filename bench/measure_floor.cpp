// The least work of measuring the benchmark's record: read its signal file
// in blocks and decode the first signal of each format-212 frame of two (its
// 12 bits), summing them as the header's checksum is summed, so that none
// is left out; nothing is written.
//
//   measure-floor SIGNAL_FILE
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "system_calls.h"

namespace {

constexpr std::size_t frame_bytes = 3;
// 48 KiB: the fastest block on the development machine, where one of 192 KiB
// takes twice as long.
constexpr std::size_t block_frames = std::size_t{1} << 14U;

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        static_cast<void>(std::fprintf(stderr, "usage: measure-floor SIGNAL_FILE\n"));
        return 2;
    }
    const File_descriptor in(::open(argv[1], O_RDONLY | O_CLOEXEC));
    if (in.fd < 0) {
        static_cast<void>(std::fprintf(stderr, "measure-floor: %s: %s\n", argv[1], std::strerror(errno)));
        return 1;
    }
    std::vector<std::uint8_t> frames(block_frames * frame_bytes);
    std::size_t kept = 0; // bytes of an unfinished frame
    unsigned sum = 0;
    for (;;) {
        const ssize_t count =
            retry_interrupted([&] { return ::read(in.fd, frames.data() + kept, frames.size() - kept); });
        if (count < 0) {
            static_cast<void>(std::fprintf(stderr, "measure-floor: %s: %s\n", argv[1], std::strerror(errno)));
            return 1;
        }
        if (count == 0) {
            break;
        }
        const std::size_t bytes = kept + static_cast<std::size_t>(count);
        const std::size_t whole = bytes / frame_bytes;
        for (std::size_t i = 0; i < whole; ++i) {
            sum += frames[i * frame_bytes] | (frames[i * frame_bytes + 1] & 0x0FU) << 14U;
        }
        kept = bytes - whole * frame_bytes;
        std::memmove(frames.data(), frames.data() + whole * frame_bytes, kept);
    }
    // The sum goes to stdout so that no decoding can be left out.
    std::printf("%u\n", sum & 0xFFFFU);
    return 0;
}
