// Writes a synthetic ECG-like record in the two formats that beat-amplitude
// reads: DIR/100_extracted.dat (one sample in millivolts per line, 360 per
// second) and DIR/100.qrs (one line per beat: number, label, subtype, time in
// seconds, sample index of the R peak). The record depends only on its length,
// so every build makes the same one.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "synthetic_ecg.h"

namespace {

constexpr double sampling_rate = 360.0;
constexpr double pi = 3.14159265358979323846;

// Uniform in [-1, 1).
double random_unit(std::uint64_t& state)
{
    return static_cast<double>(next_random(state) >> 11U) * 0x1.0p-52 - 1.0;
}

// Three decimals, without printf, so that long records are quick to write.
void put_millivolts(std::string& out, double value)
{
    long long milli = std::llround(value * 1000.0);
    if (milli < 0) {
        out += '-';
        milli = -milli;
    }
    out += std::to_string(milli / 1000);
    const char decimals[] = {'.', static_cast<char>('0' + milli / 100 % 10),
                             static_cast<char>('0' + milli / 10 % 10), static_cast<char>('0' + milli % 10),
                             '\n'};
    out.append(decimals, sizeof decimals);
}

bool write_file(const std::string& path, const std::string& text)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        static_cast<void>(std::fprintf(stderr, "make-record: %s: %s\n", path.c_str(), std::strerror(errno)));
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    if (std::fclose(file) != 0 || !written) {
        static_cast<void>(std::fprintf(stderr, "make-record: %s: %s\n", path.c_str(), std::strerror(errno)));
        return false;
    }
    return true;
}

constexpr const char usage[] = "usage: make-record DIR [SECONDS]\n"
                               "Writes a synthetic record of SECONDS (2 to 604800, one week; default 900)\n"
                               "as DIR/100.qrs and DIR/100_extracted.dat, making DIR if it is missing.\n";

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        return std::fputs(usage, stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        static_cast<void>(std::fputs(usage, stderr));
        return 2;
    }
    const std::string dir = argv[1];
    char* end = nullptr;
    const double seconds = argc == 3 ? std::strtod(argv[2], &end) : 900.0;
    if ((argc == 3 && (end == argv[2] || *end != '\0')) || !(seconds >= 2.0 && seconds <= 7.0 * 86400.0)) {
        static_cast<void>(std::fprintf(stderr, "make-record: SECONDS must be a number from 2 to 604800\n"));
        return 2;
    }
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        static_cast<void>(
            std::fprintf(stderr, "make-record: %s: %s\n", dir.c_str(), error.message().c_str()));
        return 1;
    }
    const auto sample_count = static_cast<std::int64_t>(seconds * sampling_rate);

    // Beat times: about 75 beats a minute, with a slow breathing rhythm and
    // some beat-to-beat jitter.
    std::uint64_t random_state = 100;
    std::vector<double> beat_times;
    for (double t = 0.35; t + beat_reach_s < seconds;) {
        beat_times.push_back(t);
        t += 0.8 + 0.05 * std::sin(2.0 * pi * t / 4.0) + 0.03 * random_unit(random_state);
    }

    std::string qrs;
    for (std::size_t i = 0; i < beat_times.size(); ++i) {
        char line[96];
        static_cast<void>(std::snprintf(line, sizeof line, "%zu N 0 %.3f %lld\n", i + 1, beat_times[i],
                                        std::llround(beat_times[i] * sampling_rate)));
        qrs += line;
    }

    std::string dat;
    dat.reserve(static_cast<std::size_t>(sample_count) * 7);
    std::size_t first_beat = 0; // the first beat that can still reach the sample
    for (std::int64_t i = 0; i < sample_count; ++i) {
        const double t = static_cast<double>(i) / sampling_rate;
        while (first_beat < beat_times.size() && beat_times[first_beat] + beat_reach_s < t) {
            ++first_beat;
        }
        double value = 0.08 * std::sin(2.0 * pi * 0.2 * t) + 0.01 * random_unit(random_state);
        for (std::size_t b = first_beat; b < beat_times.size() && beat_times[b] - beat_reach_s <= t; ++b) {
            value += beat_wave(t - beat_times[b]);
        }
        put_millivolts(dat, value);
    }

    return write_file(dir + "/100.qrs", qrs) && write_file(dir + "/100_extracted.dat", dat) ? 0 : 1;
}
