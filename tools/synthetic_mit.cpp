/*
 * Builds a reproducible two-signal ECG record and writes it as a signal file, a header and an
 * annotation file. One random state, seeded from the record, runs through everything: beat times
 * are drawn first, then noise frame by frame, so changing the order of draws changes the output.
 * Signals are made and appended an hour at a time, while running sums carry over to the header's
 * checksums.
 */
#include "synthetic_mit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "synthetic_ecg.h"

namespace {

double unit_random(std::uint64_t& state)
{
    // The top 53 bits fill a double's mantissa exactly, giving a value in [0, 1) that never rounds
    // up to 1.
    return static_cast<double>(next_random(state) >> 11U) * 0x1.0p-53;
}

constexpr int noise_code = 14;

} // namespace

std::vector<Mit_annotation> synthetic_beats(int rate, long long frames, std::uint64_t& random)
{
    std::vector<Mit_annotation> beats;
    // No peak falls in the last second, so a short record can have no beats: at 360 frames per
    // second, 480 frames give none, since 120 < 120 fails.
    for (long long peak = rate / 3; peak < frames - rate; ++peak) {
        beats.push_back({peak, beats.size() % 50 == 49 ? 5 : 1});
        // The loop's own `++peak` adds one more frame, so the peak advances even if this step
        // truncates to 0.
        peak += static_cast<long long>((0.7 + 0.25 * unit_random(random)) * rate);
    }
    return beats;
}

std::vector<std::vector<int>> synthetic_signals(const std::vector<Mit_annotation>& beats, int rate,
                                                long long start, long long count, std::uint64_t& random)
{
    std::vector<std::vector<int>> signals(2, std::vector<int>(static_cast<std::size_t>(count)));
    // The last beat at or before the frame; the waves of it and of its
    // neighbours reach the frame.
    auto next =
        std::upper_bound(beats.begin(), beats.end(), start,
                         [](long long frame, const Mit_annotation& beat) { return frame < beat.sample; });
    // Searching afresh from `start` lets consecutive calls sharing `random` yield the same samples
    // as one long call. Before the first beat, the index is 0.
    std::size_t beat = next == beats.begin() ? 0 : static_cast<std::size_t>(next - beats.begin()) - 1;
    for (long long i = 0; i < count; ++i) {
        const long long frame = start + i;
        while (beat + 1 < beats.size() && beats[beat + 1].sample <= frame) {
            ++beat;
        }
        double near = 0;
        for (std::size_t b = beat > 0 ? beat - 1 : 0; b < beat + 2 && b < beats.size(); ++b) {
            near += 200 * beat_wave(static_cast<double>(frame - beats[b].sample) / rate);
        }
        for (std::size_t s = 0; s < 2; ++s) {
            const double noise = 4 * (unit_random(random) - 0.5);
            const int value = static_cast<int>(std::lround((s == 0 ? near : -0.6 * near) + noise));
            signals[s][static_cast<std::size_t>(i)] = std::clamp(value, -2047, 2047);
        }
    }
    return signals;
}

void write_whole(const std::string& path, const std::string& bytes, bool append)
{
    std::ofstream file(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    file << bytes;
    // Flushing here exposes a failed open or write, which the destructor would swallow.
    if (!file.flush()) {
        throw std::runtime_error(path + ": " + std::strerror(errno));
    }
}

std::uintmax_t write_synthetic_mit(const std::string& dir, const Synthetic_mit& record)
{
    std::uint64_t random = record.seed;
    std::vector<Mit_annotation> beats = synthetic_beats(record.rate, record.frames, random);
    const std::string signal_path = dir + "/" + record.signal_file;
    // Empties any earlier file, since the hourly writes below only append.
    write_whole(signal_path, "");
    unsigned sums[2] = {0, 0};
    const long long hour = 3600LL * record.rate;
    for (long long start = 0; start < record.frames; start += hour) {
        const std::vector<std::vector<int>> signals =
            synthetic_signals(beats, record.rate, start, std::min(hour, record.frames - start), random);
        for (std::size_t s = 0; s < 2; ++s) {
            for (const int sample : signals[s]) {
                // Negative samples wrap modulo the unsigned range, so adding -1 lowers the sum by
                // one without signed overflow.
                sums[s] += static_cast<unsigned>(sample);
            }
        }
        write_whole(signal_path, mit_signal_bytes(record.format, signals), true);
    }
    // The record line's fields are separated by spaces.
    std::string header_name = record.name;
    std::replace(header_name.begin(), header_name.end(), ' ', '_');
    std::string header =
        header_name + " 2 " + std::to_string(record.rate) + " " + std::to_string(record.frames) + "\n";
    const char* const leads[] = {"MLII", "V5"};
    for (std::size_t s = 0; s < 2; ++s) {
        header += record.signal_file + " " + std::to_string(record.format) + " 200 12 0 0 " +
                  std::to_string(mit_checksum_of_sum(sums[s])) + " 0 " + leads[s] + "\n";
    }
    write_whole(dir + "/" + record.name + ".hea", header);
    // The signals are already written, so the waves stay and only the annotation codes change.
    if (!record.beats) {
        for (Mit_annotation& beat : beats) {
            beat.code = noise_code;
        }
    }
    write_whole(dir + "/" + record.name + ".atr", mit_annotation_bytes(beats));
    return std::filesystem::file_size(signal_path);
}
