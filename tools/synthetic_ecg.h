#pragma once

// The pieces of a deterministic synthetic ECG, shared by the example
// record's generator and the import benchmark's record.

#include <cmath>
#include <cstdint>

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
