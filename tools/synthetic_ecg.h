#pragma once

// The pieces of a deterministic synthetic ECG, shared by the example
// record's generator, the import benchmark's record and the QRS detector's
// tests.

#include <cmath>
#include <cstdint>
#include <vector>

// splitmix64: a fixed, portable sequence of pseudo-random numbers, so that
// every build makes the same record.
inline std::uint64_t next_random(std::uint64_t& state)
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31U);
}

struct Wave {
    double amplitude_mv;
    double offset_s; // from the R peak
    double width_s;
};

// P, Q, R, S and T waves of one beat.
constexpr Wave waves[] = {
    {0.15, -0.20, 0.025},  {-0.12, -0.035, 0.010}, {1.20, 0.0, 0.012},
    {-0.30, 0.035, 0.012}, {0.32, 0.26, 0.045},
};
constexpr double beat_reach_s = 0.40; // the waves are negligible beyond this

// One beat's waves, in millivolts, `t` seconds from its R peak.
inline double beat_wave(double t)
{
    double sum = 0.0;
    for (const Wave& w : waves) {
        const double x = (t - w.offset_s) / w.width_s;
        sum += w.amplitude_mv * std::exp(-0.5 * x * x);
    }
    return sum;
}

// A ventricular beat: no P wave, a wide QRS complex and a T wave of the
// other sign; its largest deflection is its peak, at 0.
constexpr Wave ventricular_waves[] = {
    {1.60, 0.0, 0.035},
    {-0.25, 0.09, 0.030},
    {-0.45, 0.30, 0.060},
};

inline double ventricular_wave(double t)
{
    double sum = 0.0;
    for (const Wave& w : ventricular_waves) {
        const double x = (t - w.offset_s) / w.width_s;
        sum += w.amplitude_mv * std::exp(-0.5 * x * x);
    }
    return sum;
}

// What an ECG-like signal of known beats is made of, for the detector's
// tests: the troubles a real record brings, each on its own.
struct Ecg_scene {
    double rate = 360; // samples per second
    double seconds = 60;
    double beats_per_minute = 72;
    double irregularity = 0; // each interval drawn from (1 +- this) x the mean, as in AF
    double first_beat_s = 0.5;
    double scale = 1;        // -1 for an inverted lead, 0.05 for a faint one
    double rescale_at_s = 0; // from here on, the lead's scale is `rescale`; never at 0
    double rescale = 1;
    double burst_at_s =
        0; // a burst of noise (moving electrodes) of burst_mv peak to peak from here, none at 0
    double burst_s = 0;
    double burst_mv = 0;
    double t_wave_scale = 1;   // of the normal beats' T waves: 3 for the tall ones of hyperkalaemia
    double noise_mv = 0.01;    // white, peak to peak
    double mains_mv = 0;       // 50 Hz, peak to peak
    double wander_mv = 0;      // a breath's baseline, 0.3 Hz, peak to peak
    int ventricular_every = 0; // every Nth beat ventricular, none at 0
    double pause_at_s = 0;     // a pause of pause_s seconds with no beat from here, none at 0
    double pause_s = 0;
    std::uint64_t seed = 1;
};

// A signal, in millivolts, and the times (in seconds) of its R peaks.
struct Ecg_signal {
    std::vector<float> samples;
    std::vector<double> peaks_s;
};

inline Ecg_signal synthetic_ecg(const Ecg_scene& scene)
{
    Ecg_signal ecg;
    std::uint64_t random = scene.seed;
    const auto unit = [&random] { return static_cast<double>(next_random(random) >> 11U) * 0x1.0p-53; };
    const double mean_interval = 60 / scene.beats_per_minute;
    std::vector<bool> ventricular;
    for (double t = scene.first_beat_s; t < scene.seconds;) {
        ventricular.push_back(scene.ventricular_every > 0 &&
                              ecg.peaks_s.size() % static_cast<std::size_t>(scene.ventricular_every) ==
                                  static_cast<std::size_t>(scene.ventricular_every - 1));
        ecg.peaks_s.push_back(t);
        t += mean_interval * (1 + scene.irregularity * (2 * unit() - 1));
        if (scene.pause_at_s > 0 && t > scene.pause_at_s && t - scene.pause_s < scene.pause_at_s) {
            t = scene.pause_at_s + scene.pause_s;
        }
    }
    const auto count = static_cast<std::size_t>(std::llround(scene.seconds * scene.rate));
    ecg.samples.resize(count);
    constexpr double pi = 3.14159265358979323846;
    std::size_t beat = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / scene.rate;
        while (beat + 1 < ecg.peaks_s.size() && ecg.peaks_s[beat + 1] <= t) {
            ++beat;
        }
        double value = 0;
        for (std::size_t b = beat > 0 ? beat - 1 : 0; b < beat + 2 && b < ecg.peaks_s.size(); ++b) {
            const double from_peak = t - ecg.peaks_s[b];
            const Wave& t_wave = waves[4];
            const double x = (from_peak - t_wave.offset_s) / t_wave.width_s;
            value += ventricular[b] ? ventricular_wave(from_peak)
                                    : beat_wave(from_peak) + (scene.t_wave_scale - 1) * t_wave.amplitude_mv *
                                                                 std::exp(-0.5 * x * x);
        }
        const double scale = scene.rescale_at_s > 0 && t >= scene.rescale_at_s ? scene.rescale : scene.scale;
        value = scale * value + scene.noise_mv * (unit() - 0.5) +
                scene.mains_mv / 2 * std::sin(2 * pi * 50 * t) +
                scene.wander_mv / 2 * std::sin(2 * pi * 0.3 * t);
        if (scene.burst_at_s > 0 && t >= scene.burst_at_s && t < scene.burst_at_s + scene.burst_s) {
            value += scene.burst_mv * (unit() - 0.5);
        }
        ecg.samples[i] = static_cast<float>(value);
    }
    return ecg;
}
