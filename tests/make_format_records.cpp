// Writes an MIT record of each signal format the importer reads into DIR,
// for the Python module's tests: DIR/fFORMAT.hea, .dat and .atr, three
// signals of a wave each in one file, the second with the format's mark of
// a missing sample at a beat's point (but in format 8, of differences), and
// a beat on the last sample that can be measured; DIR/past, whose last beat
// cannot be; and DIR/joined, a record
// of two segments, the records of formats 16 and 212.
#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "mit_writer.h"
#ifdef BEAT_AMPLITUDE_FLAC
#include "mit_flac_writer.h"
#endif
#include "temp_folder.h"

namespace {

struct Format {
    int format;
    int amplitude; // the largest value the format holds
};

constexpr Format formats[] = {
    {8, 127},   {16, 32767},  {24, 8388607},  {32, 2147483647}, {61, 32767},
    {80, 127},  {160, 32767}, {212, 2047},    {310, 511},       {311, 511},
#ifdef BEAT_AMPLITUDE_FLAC
    {508, 127}, {516, 32767}, {524, 8388607},
#endif
};

constexpr std::size_t frames = 200000;
constexpr std::size_t beat_step = 293;
constexpr std::size_t missing_at = 5 + beat_step * 4 + 16;

// Beats every beat_step samples from 5, so that their points fall on every
// phase of the wave, and one on the last sample that can be measured.
std::vector<Mit_annotation> beats_of(std::size_t count)
{
    std::vector<Mit_annotation> beats;
    for (std::size_t sample = 5; sample + 38 < count; sample += beat_step) {
        beats.push_back({static_cast<long long>(sample), sample % 3 == 0 ? 5 : 1});
    }
    beats.push_back({static_cast<long long>(count) - 38, 1});
    return beats;
}

std::vector<int> wave(int amplitude, double phase)
{
    std::vector<int> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[i] = static_cast<int>(
            std::lround(amplitude * std::sin(2 * M_PI * static_cast<double>(i) / 97 + phase)));
    }
    return samples;
}

std::string signal_bytes(int format, const std::vector<std::vector<int>>& signals,
                         const std::vector<int>& initial)
{
#ifdef BEAT_AMPLITUDE_FLAC
    if (format == 508 || format == 516 || format == 524) {
        return mit_flac_bytes(format == 508 ? 8 : format == 516 ? 16 : 24, signals);
    }
#endif
    return mit_signal_bytes(format, signals, initial);
}

void write_record(const std::string& dir, const Format& f)
{
    const bool differences = f.format == 8;
    std::vector<std::vector<int>> signals;
    std::vector<int> initial;
    for (int s = 0; s < 3; ++s) {
        signals.push_back(wave(differences ? 1000 : f.amplitude, s));
        initial.push_back(differences ? signals.back()[0] : 0);
    }
    if (!differences) {
        signals[1][missing_at] = -f.amplitude - 1;
    }
    const std::string name = "f" + std::to_string(f.format);
    std::string header = " 3 360 " + std::to_string(frames) + "\n";
    const char* const descriptions[] = {"ECG lead I", "ECG lead II", "V5"};
    const char* const gains[] = {"200", "100.5(5)/mV", "7"};
    for (std::size_t s = 0; s < 3; ++s) {
        header += name + ".dat " + std::to_string(f.format) + " " + gains[s] + " 16 0 " +
                  std::to_string(initial[s]) + " " + std::to_string(mit_checksum(signals[s])) + " 0 " +
                  descriptions[s] + "\n";
    }
    write_file(dir + "/" + name + ".hea", name + header);
    write_file(dir + "/" + name + ".dat", signal_bytes(f.format, signals, initial));
    write_file(dir + "/" + name + ".atr", mit_annotation_bytes(beats_of(frames)));
    // And DIR/past, the signals of format 16 with a beat whose later point
    // lies past their end.
    if (f.format == 16) {
        write_file(dir + "/past.hea", "past" + header);
        write_file(dir + "/past.atr",
                   mit_annotation_bytes({{5, 1}, {static_cast<long long>(frames) - 30, 1}}));
    }
}

void write_joined(const std::string& dir)
{
    write_file(dir + "/joined.hea", "joined/2 3 360 " + std::to_string(2 * frames) + "\nf16 " +
                                        std::to_string(frames) + "\nf212 " + std::to_string(frames) + "\n");
    write_file(dir + "/joined.atr", mit_annotation_bytes(beats_of(2 * frames)));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        static_cast<void>(std::fputs("usage: make-format-records DIR\n", stderr));
        return 2;
    }
    try {
        std::string names;
        for (const Format& f : formats) {
            write_record(argv[1], f);
            names += "f" + std::to_string(f.format) + "\n";
        }
        write_joined(argv[1]);
        names += "joined\n";
        write_file(std::string(argv[1]) + "/RECORDS", names);
    } catch (const std::exception& error) {
        static_cast<void>(std::fprintf(stderr, "make-format-records: %s\n", error.what()));
        return 1;
    }
    return 0;
}
