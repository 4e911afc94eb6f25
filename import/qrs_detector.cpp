#include "qrs_detector.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

using Index = std::ptrdiff_t;

// Odd lengths, so that a mean centred on a sample has as many samples on
// each side.
Index odd_length(double seconds, double rate)
{
    return 2 * std::max<Index>(0, std::lround(seconds * rate / 2)) + 1;
}

// Replaces each of `values` with their mean over `length` (odd) samples
// centred on it, the first and last value standing for those past the ends.
// In place, so that a day's signal takes no more room: the values that the
// sum still has to take out are kept in a ring. The sum runs in double, so
// that it does not drift over a day's samples.
void centred_mean(std::vector<float>& values, Index length)
{
    const auto n = static_cast<Index>(values.size());
    if (n == 0) {
        return;
    }
    const Index half = length / 2;
    float* const data = values.data();
    const float first = data[0];
    const float last = data[n - 1];
    std::size_t ring_size = 1;
    while (ring_size < static_cast<std::size_t>(length)) {
        ring_size *= 2;
    }
    const std::size_t mask = ring_size - 1;
    std::vector<float> ring(ring_size);
    // The value at i, as it was, for i < the next to be replaced + half.
    const auto ahead = [&](Index i) { return i < 0 ? first : i >= n ? last : data[i]; };
    double sum = 0;
    for (Index i = -half; i <= half; ++i) {
        sum += static_cast<double>(ahead(i));
    }
    for (Index i = -half; i < 0; ++i) {
        ring[static_cast<std::size_t>(i) & mask] = first;
    }
    const double scale = 1.0 / static_cast<double>(length);
    for (Index i = 0; i < n; ++i) {
        ring[static_cast<std::size_t>(i) & mask] = data[i];
        const float mean = static_cast<float>(sum * scale);
        sum += static_cast<double>(ahead(i + half + 1)) -
               static_cast<double>(ring[static_cast<std::size_t>(i - half) & mask]);
        data[i] = mean;
    }
}

// A peak of the integrated signal: a candidate beat.
struct Peak {
    Index at = 0;
    float height = 0;
};

// The local maxima of `integrated`, at least `refractory` samples apart: of
// two nearer, the higher.
std::vector<Peak> peaks_of(const std::vector<float>& integrated, Index refractory)
{
    std::vector<Peak> peaks;
    const auto n = static_cast<Index>(integrated.size());
    for (Index i = 0; i < n; ++i) {
        const float value = integrated[static_cast<std::size_t>(i)];
        const bool rises = i == 0 || integrated[static_cast<std::size_t>(i - 1)] < value;
        const bool falls = i == n - 1 || integrated[static_cast<std::size_t>(i + 1)] <= value;
        if (!rises || !falls || !(value > 0)) {
            continue;
        }
        if (!peaks.empty() && i - peaks.back().at < refractory) {
            if (value > peaks.back().height) {
                peaks.back() = {i, value};
            }
            continue;
        }
        peaks.push_back({i, value});
    }
    return peaks;
}

struct Signals {
    std::vector<float> level;      // the samples, gaps filled
    std::vector<float> band;       // band-passed
    std::vector<float> integrated; // the moving-window integral of the squared derivative
};

Signals filtered(const std::vector<float>& samples, double rate)
{
    Signals signals;
    signals.level.resize(samples.size());
    float last = 0;
    for (const float sample : samples) {
        if (!std::isnan(sample)) {
            last = sample;
            break;
        }
    }
    const float first = last;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (!std::isnan(samples[i])) {
            last = samples[i];
        }
        // From the first sample's level, so that a signal's offset starts no
        // step at the filters' edges.
        signals.level[i] = last - first;
    }
    // Two means of 30 ms make the low-pass (a null at 33 Hz), less a mean of
    // 160 ms the high-pass: the pass band is that of the published filter.
    signals.band = signals.level;
    centred_mean(signals.band, odd_length(0.03, rate));
    centred_mean(signals.band, odd_length(0.03, rate));
    signals.integrated = signals.band;
    centred_mean(signals.integrated, odd_length(0.16, rate));
    for (std::size_t i = 0; i < signals.band.size(); ++i) {
        signals.band[i] -= signals.integrated[i];
    }
    // The slope over 20 ms, squared, and its moving-window integral.
    const auto n = static_cast<Index>(signals.band.size());
    const Index reach = std::max<Index>(1, std::lround(0.01 * rate));
    const float* const band = signals.band.data();
    float* const squared = signals.integrated.data();
    for (Index i = 0; i < n; ++i) {
        const float slope = band[std::min(i + reach, n - 1)] - band[std::max<Index>(i - reach, 0)];
        squared[i] = slope * slope;
    }
    centred_mean(signals.integrated, odd_length(0.15, rate));
    return signals;
}

// The largest squared slope within `reach` samples of `at`: a QRS complex's
// is steeper than a T wave's.
float steepest(const Signals& signals, Index at, Index reach)
{
    const auto n = static_cast<Index>(signals.band.size());
    const Index step = 1;
    float steepest = 0;
    for (Index i = std::max<Index>(at - reach, step); i <= std::min(at + reach, n - 1); ++i) {
        const float slope =
            signals.band[static_cast<std::size_t>(i)] - signals.band[static_cast<std::size_t>(i - step)];
        steepest = std::max(steepest, slope * slope);
    }
    return steepest;
}

// The sample of the QRS complex around the integral's peak `at`: the largest
// band-passed value within the integration window gives the complex, and
// the largest deflection of the signal within 50 ms of it from the
// signal's median level over 400 ms, the beat.
Index beat_sample(const Signals& signals, Index at, double rate)
{
    const auto n = static_cast<Index>(signals.level.size());
    const auto clamped = [n](Index i) { return std::clamp<Index>(i, 0, n - 1); };
    const Index window = odd_length(0.15, rate) / 2;
    Index complex = at;
    for (Index i = clamped(at - window); i <= clamped(at + window); ++i) {
        if (std::fabs(signals.band[static_cast<std::size_t>(i)]) >
            std::fabs(signals.band[static_cast<std::size_t>(complex)])) {
            complex = i;
        }
    }
    const Index around = std::lround(0.2 * rate);
    std::vector<float> levels(signals.level.begin() + clamped(complex - around),
                              signals.level.begin() + clamped(complex + around) + 1);
    const auto middle = levels.begin() + static_cast<Index>(levels.size() / 2);
    std::nth_element(levels.begin(), middle, levels.end());
    const float median = *middle;
    const Index near = std::max<Index>(1, std::lround(0.05 * rate));
    Index beat = complex;
    for (Index i = clamped(complex - near); i <= clamped(complex + near); ++i) {
        if (std::fabs(signals.level[static_cast<std::size_t>(i)] - median) >
            std::fabs(signals.level[static_cast<std::size_t>(beat)] - median)) {
            beat = i;
        }
    }
    return beat;
}

// The published levels' first values, learnt from the first seconds: the
// median of the integral's largest values in blocks of 3 s (long enough to
// hold a beat at 30 per minute) as the signal's peak, its mean as the
// noise's.
struct Levels {
    double signal = 0;
    double noise = 0;
    double threshold() const
    {
        return noise + 0.25 * (signal - noise);
    }
};

Levels first_levels(const std::vector<float>& integrated, double rate)
{
    const auto n = static_cast<Index>(integrated.size());
    const Index block = std::max<Index>(1, std::lround(3 * rate));
    const Index learnt = std::min(n, 5 * block);
    std::vector<float> largest;
    double sum = 0;
    for (Index start = 0; start < learnt; start += block) {
        float high = 0;
        for (Index i = start; i < std::min(start + block, learnt); ++i) {
            high = std::max(high, integrated[static_cast<std::size_t>(i)]);
            sum += integrated[static_cast<std::size_t>(i)];
        }
        largest.push_back(high);
    }
    std::sort(largest.begin(), largest.end());
    return {largest[largest.size() / 2], sum / static_cast<double>(learnt)};
}

} // namespace

std::vector<long long> detect_qrs(const std::vector<float>& samples, double rate)
{
    std::vector<long long> beats;
    if (samples.empty()) {
        return beats;
    }
    const Signals signals = filtered(samples, rate);
    const Index refractory = std::lround(0.2 * rate);
    const std::vector<Peak> peaks = peaks_of(signals.integrated, refractory);
    if (peaks.empty()) {
        return beats;
    }
    Levels levels = first_levels(signals.integrated, rate);
    const Index t_wave_reach = std::lround(0.36 * rate);
    const Index slope_reach = odd_length(0.15, rate) / 2;

    // The beats found as peaks, with their slopes, and the mean of the
    // last eight intervals between them.
    std::vector<Index> found;
    float last_slope = 0;
    double interval = 1.5 * rate; // until two beats are found
    std::size_t after_last = 0;   // the first peak after the last beat
    const auto accept = [&](std::size_t peak, float slope, double weight) {
        levels.signal = weight * peaks[peak].height + (1 - weight) * levels.signal;
        if (!found.empty()) {
            const std::size_t count = std::min<std::size_t>(found.size(), 8);
            const auto first = static_cast<double>(found[found.size() - count]);
            interval = (static_cast<double>(peaks[peak].at) - first) / static_cast<double>(count);
        }
        found.push_back(peaks[peak].at);
        last_slope = slope;
        after_last = peak + 1;
    };
    // Whether the peak is a T wave: near the last beat and less than half
    // as steep.
    const auto t_wave = [&](std::size_t peak, float slope) {
        return !found.empty() && peaks[peak].at - found.back() < t_wave_reach && slope < 0.5F * last_slope;
    };
    // Where no beat has come for 1.66 mean intervals, the highest peak since
    // the last beat above half the threshold is one.
    const auto search_back = [&](Index now) {
        while (!found.empty() && static_cast<double>(now - found.back()) > 1.66 * interval) {
            std::size_t best = peaks.size();
            for (std::size_t p = after_last; p < peaks.size() && peaks[p].at < now; ++p) {
                if (peaks[p].height > 0.5 * levels.threshold() &&
                    (best == peaks.size() || peaks[p].height > peaks[best].height)) {
                    best = p;
                }
            }
            if (best == peaks.size()) {
                return;
            }
            const float slope = steepest(signals, peaks[best].at, slope_reach);
            if (t_wave(best, slope)) {
                return;
            }
            accept(best, slope, 0.25);
        }
    };
    for (std::size_t p = 0; p < peaks.size(); ++p) {
        search_back(peaks[p].at);
        if (p < after_last) {
            continue;
        }
        const float slope = steepest(signals, peaks[p].at, slope_reach);
        if (peaks[p].height > levels.threshold() && !t_wave(p, slope)) {
            accept(p, slope, 0.125);
        } else {
            levels.noise = 0.125 * peaks[p].height + 0.875 * levels.noise;
        }
    }
    search_back(static_cast<Index>(samples.size()) + refractory);

    for (const Index peak : found) {
        const Index beat = beat_sample(signals, peak, rate);
        if (beats.empty() || beat > beats.back()) {
            beats.push_back(beat);
        }
    }
    return beats;
}
