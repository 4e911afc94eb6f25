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

// The peaks of `integrated`: each the highest value before the signal falls
// to half of it, so that a ripple on one hump is no peak of its own; of two
// less than `refractory` samples apart, the higher.
std::vector<Peak> peaks_of(const std::vector<float>& integrated, Index refractory)
{
    std::vector<Peak> peaks;
    const auto add = [&](Peak peak) {
        if (!(peak.height > 0)) {
            return;
        }
        if (!peaks.empty() && peak.at - peaks.back().at < refractory) {
            if (peak.height > peaks.back().height) {
                peaks.back() = peak;
            }
            return;
        }
        peaks.push_back(peak);
    };
    const auto n = static_cast<Index>(integrated.size());
    Peak top{0, integrated.empty() ? 0.0F : integrated[0]};
    bool rising = true; // after a peak, not until the signal rises again
    for (Index i = 1; i < n; ++i) {
        const float value = integrated[static_cast<std::size_t>(i)];
        if (!rising) {
            if (value > integrated[static_cast<std::size_t>(i - 1)]) {
                rising = true;
                top = {i, value};
            }
        } else if (value > top.height) {
            top = {i, value};
        } else if (value < 0.5F * top.height) {
            add(top);
            rising = false;
        }
    }
    if (rising) {
        add(top);
    }
    return peaks;
}

struct Signals {
    std::vector<float> band;       // band-passed
    std::vector<float> integrated; // the moving-window integral of the squared derivative
};

// The samples from the first's level, so that a signal's offset starts no
// step at the filters' edges, and a gap (NaN) a straight line from the
// sample before it to the one after, so that it starts no step either.
std::vector<float> levels_of(const std::vector<float>& samples)
{
    std::vector<float> level(samples.size());
    const auto valid =
        std::find_if(samples.begin(), samples.end(), [](float sample) { return !std::isnan(sample); });
    const float first = valid == samples.end() ? 0.0F : *valid;
    std::size_t before = 0; // the last sample before a gap, or 0 before the first
    for (std::size_t i = 0; i < samples.size();) {
        if (!std::isnan(samples[i])) {
            level[i] = samples[i] - first;
            before = i++;
            continue;
        }
        std::size_t after = i;
        while (after < samples.size() && std::isnan(samples[after])) {
            ++after;
        }
        const float from = i == 0 ? 0.0F : level[before];
        const float to = after == samples.size() ? from : samples[after] - first;
        const auto span = static_cast<float>(after - (i == 0 ? 0 : before));
        for (std::size_t j = i; j < after; ++j) {
            level[j] = i == 0 ? to : from + (to - from) * static_cast<float>(j - before) / span;
        }
        i = after;
    }
    return level;
}

Signals filtered(const std::vector<float>& samples, double rate)
{
    Signals signals;
    signals.band = levels_of(samples);
    // Two means of 30 ms make the low-pass (a null at 33 Hz), less a mean of
    // 160 ms the high-pass: the pass band is that of the published filter.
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
// the largest deflection of the samples within 50 ms of it from their
// median over 400 ms, the beat; a gap's samples are left out.
Index beat_sample(const std::vector<float>& samples, const Signals& signals, Index at, double rate)
{
    const auto n = static_cast<Index>(samples.size());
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
    std::vector<float> levels;
    for (Index i = clamped(complex - around); i <= clamped(complex + around); ++i) {
        if (!std::isnan(samples[static_cast<std::size_t>(i)])) {
            levels.push_back(samples[static_cast<std::size_t>(i)]);
        }
    }
    if (levels.empty()) {
        return complex;
    }
    const auto middle = levels.begin() + static_cast<Index>(levels.size() / 2);
    std::nth_element(levels.begin(), middle, levels.end());
    const float median = *middle;
    const Index near = std::max<Index>(1, std::lround(0.05 * rate));
    Index beat = complex;
    float largest = -1;
    for (Index i = clamped(complex - near); i <= clamped(complex + near); ++i) {
        const float deflection = std::fabs(samples[static_cast<std::size_t>(i)] - median);
        if (deflection > largest) { // never for a NaN
            largest = deflection;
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

// A beat found: its peak, its slope, and the threshold and the median
// interval when it was found.
struct Found {
    std::size_t peak = 0;
    float slope = 0;
    double threshold = 0;
    double interval = 0;
};

// Whether `peak` is a T wave of the beat `before`: near it, less than half
// as steep, and less than half as high. A ventricular beat soon after a
// normal one is as slow, but carries far more energy.
bool is_t_wave(const std::vector<Peak>& peaks, const Found& before, std::size_t peak, float slope,
               Index reach)
{
    return peaks[peak].at - peaks[before.peak].at < reach && slope < 0.5F * before.slope &&
           peaks[peak].height < 0.5F * peaks[before.peak].height;
}

// The highest of the peaks from `first` on before sample `end` above
// `threshold`; peaks.size() where there is none.
std::size_t highest_peak(const std::vector<Peak>& peaks, std::size_t first, Index end, double threshold)
{
    std::size_t best = peaks.size();
    for (std::size_t p = first; p < peaks.size() && peaks[p].at < end; ++p) {
        if (peaks[p].height > threshold && (best == peaks.size() || peaks[p].height > peaks[best].height)) {
            best = p;
        }
    }
    return best;
}

// Adds to `beats` the beats of the gap between `from` and `to` longer than
// 1.66 median intervals: its highest peak above half `to`'s threshold, then
// those of the gaps on either side of it, in turn.
void fill_gap(const std::vector<Peak>& peaks, const Signals& signals, const Found& from, const Found& to,
              Index t_wave_reach, Index slope_reach, std::vector<Found>& beats)
{
    // The rhythm's before the gap, which the gap itself lengthens.
    const double interval = std::min(from.interval, to.interval);
    std::vector<Found> gaps{from, to}; // pairs, ends of gaps left
    while (!gaps.empty()) {
        const Found end = gaps.back();
        gaps.pop_back();
        const Found start = gaps.back();
        gaps.pop_back();
        if (static_cast<double>(peaks[end.peak].at - peaks[start.peak].at) <= 1.66 * interval) {
            continue;
        }
        const std::size_t best = highest_peak(peaks, start.peak + 1, peaks[end.peak].at, 0.5 * to.threshold);
        if (best == peaks.size() || best >= end.peak) {
            continue;
        }
        const Found middle{best, steepest(signals, peaks[best].at, slope_reach), to.threshold, to.interval};
        if (is_t_wave(peaks, start, best, middle.slope, t_wave_reach)) {
            continue;
        }
        beats.push_back(middle);
        gaps.insert(gaps.end(), {start, middle, middle, end});
    }
}

} // namespace

std::vector<long long> detect_qrs(const std::vector<float>& samples, double rate)
{
    std::vector<long long> beats;
    if (samples.empty()) {
        return beats;
    }
    Signals signals = filtered(samples, rate);
    const Index refractory = std::lround(0.2 * rate);
    const std::vector<Peak> peaks = peaks_of(signals.integrated, refractory);
    if (peaks.empty()) {
        return beats;
    }
    Levels levels = first_levels(signals.integrated, rate);
    // Only the peaks of the integral are needed from here on.
    std::vector<float>().swap(signals.integrated);
    const Index t_wave_reach = std::lround(0.36 * rate);
    const Index slope_reach = odd_length(0.15, rate) / 2;

    // The beats found, in order, and the median of the last eight intervals
    // between them (a median, so that a gap of a missed beat does not move
    // it).
    std::vector<Found> found;
    std::vector<double> intervals;
    double interval = 1.5 * rate; // until two beats are found
    std::size_t after_last = 0;   // the first peak after the last beat
    int halvings = 0;             // of the signal's level since the last beat
    const auto accept = [&](std::size_t peak, float slope, double weight) {
        levels.signal = weight * peaks[peak].height + (1 - weight) * levels.signal;
        if (!found.empty()) {
            intervals.push_back(static_cast<double>(peaks[peak].at - peaks[found.back().peak].at));
            if (intervals.size() > 8) {
                intervals.erase(intervals.begin());
            }
            std::vector<double> sorted = intervals;
            std::sort(sorted.begin(), sorted.end());
            interval = sorted[sorted.size() / 2];
        }
        found.push_back({peak, slope, levels.threshold(), interval});
        after_last = peak + 1;
        halvings = 0;
    };
    const auto t_wave = [&](std::size_t peak, float slope) {
        return !found.empty() && is_t_wave(peaks, found.back(), peak, slope, t_wave_reach);
    };
    // Where no beat has come for 1.66 median intervals, the highest peak since
    // the last beat above half the threshold is one. Where there is none,
    // the signal's level halves for each further second without a beat,
    // down to the noise's, so that a lead grown faint is found again.
    const auto search_back = [&](Index now) {
        while (!found.empty()) {
            const double overdue = static_cast<double>(now - peaks[found.back().peak].at) - 1.66 * interval;
            if (overdue <= 0) {
                return;
            }
            const std::size_t best = highest_peak(peaks, after_last, now, 0.5 * levels.threshold());
            if (best != peaks.size()) {
                const float slope = steepest(signals, peaks[best].at, slope_reach);
                if (!t_wave(best, slope)) {
                    accept(best, slope, 0.25);
                    continue;
                }
            }
            const auto due = static_cast<int>(overdue / rate);
            if (halvings >= due || levels.signal <= levels.noise) {
                return;
            }
            for (; halvings < due; ++halvings) {
                levels.signal = std::max(levels.noise, 0.5 * levels.signal);
            }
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

    // The search back takes the highest peak of a gap; where the levels
    // had to fall to find it (a lead grown faint), the other beats of the
    // gap are looked for again at the lowest threshold of the eight beats
    // from its end on, once the levels have settled.
    std::vector<Found> filled;
    for (std::size_t k = 0; k < found.size(); ++k) {
        if (k > 0) {
            Found end = found[k];
            for (std::size_t later = k; later < std::min(found.size(), k + 8); ++later) {
                end.threshold = std::min(end.threshold, found[later].threshold);
            }
            fill_gap(peaks, signals, found[k - 1], end, t_wave_reach, slope_reach, filled);
        }
        filled.push_back(found[k]);
    }
    std::sort(filled.begin(), filled.end(), [](const Found& a, const Found& b) { return a.peak < b.peak; });
    for (const Found& beat_found : filled) {
        const Index beat = beat_sample(samples, signals, peaks[beat_found.peak].at, rate);
        if (beats.empty() || beat > beats.back()) {
            beats.push_back(beat);
        }
    }
    return beats;
}
