#include "polyphase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace {

// The modified Bessel function of the first kind of order 0, by its series.
double bessel_i0(double x)
{
    double sum = 1;
    double term = 1;
    for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The rate as a whole number over a denominator of at most 1024; none
// where it is none.
std::optional<std::pair<long long, long long>> whole_over(double rate)
{
    for (long long denominator = 1; denominator <= 1024; ++denominator) {
        const double whole = rate * static_cast<double>(denominator);
        if (whole >= 1 && whole < 0x1p40 && std::floor(whole) == whole) {
            return std::pair{static_cast<long long>(whole), denominator};
        }
    }
    return std::nullopt;
}

constexpr long long largest_phase_count = 4096;

// The sum of `count` products, in eight running sums that the compiler
// keeps in vector registers; `count` is a multiple of 8.
float dot(const float* x, const float* c, std::size_t count)
{
    float sums[8] = {};
    for (std::size_t i = 0; i < count; i += 8) {
        for (std::size_t k = 0; k < 8; ++k) {
            sums[k] += x[i + k] * c[i + k];
        }
    }
    return ((sums[0] + sums[4]) + (sums[1] + sums[5])) + ((sums[2] + sums[6]) + (sums[3] + sums[7]));
}

constexpr std::size_t outputs_at_once = 4;

// dot of four outputs at once, each summed in dot's order and so to the same
// value: one output's running sums wait on each addition before, four
// outputs' do not wait on one another.
void dots(const float* const (&x)[outputs_at_once], const float* const (&c)[outputs_at_once],
          std::size_t count, float (&out)[outputs_at_once])
{
    // Four lanes of each output's eight sums: its sums 0-3 and 4-7.
    using Lanes = float __attribute__((vector_size(16)));
    Lanes low[outputs_at_once] = {};
    Lanes high[outputs_at_once] = {};
    const auto lanes = [](const float* p) {
        Lanes l;
        std::memcpy(&l, p, sizeof l);
        return l;
    };
    for (std::size_t i = 0; i < count; i += 8) {
        for (std::size_t j = 0; j < outputs_at_once; ++j) {
            low[j] += lanes(x[j] + i) * lanes(c[j] + i);
            high[j] += lanes(x[j] + i + 4) * lanes(c[j] + i + 4);
        }
    }
    for (std::size_t j = 0; j < outputs_at_once; ++j) {
        out[j] = ((low[j][0] + high[j][0]) + (low[j][1] + high[j][1])) +
                 ((low[j][2] + high[j][2]) + (low[j][3] + high[j][3]));
    }
}

} // namespace

std::optional<Polyphase> polyphase_between(double from_rate, double to_rate)
{
    const auto from = whole_over(from_rate);
    const auto to = whole_over(to_rate);
    if (!from || !to) {
        return std::nullopt;
    }
    // to / from = (to.first x from.second) / (from.first x to.second)
    long long up = to->first * from->second;
    long long down = from->first * to->second;
    const long long divisor = std::gcd(up, down);
    up /= divisor;
    down /= divisor;
    if (up > largest_phase_count) {
        return std::nullopt;
    }
    Polyphase filter;
    filter.up = up;
    filter.down = down;
    // In input samples: the cutoff, midway through the transition band, as
    // cycles per sample, and the Kaiser window's half length for the
    // attenuation over the band's width.
    const double nyquist = std::min(from_rate, to_rate) / 2;
    const double cutoff = (passband_edge + stopband_edge) / 2 * nyquist / from_rate;
    const double width = (stopband_edge - passband_edge) * nyquist / from_rate;
    const double half_length = (stopband_attenuation - 7.95) / (2.285 * 2 * M_PI * width) / 2;
    const double beta = 0.1102 * (stopband_attenuation - 8.7);
    // A multiple of 4 on each side, so that a phase is whole pieces of 8.
    filter.reach = (static_cast<int>(std::ceil(half_length)) + 3) / 4 * 4;
    filter.taps = 2 * static_cast<std::size_t>(filter.reach);
    filter.coefficients.resize(static_cast<std::size_t>(up) * filter.taps);
    const double window_scale = bessel_i0(beta);
    for (long long phase = 0; phase < up; ++phase) {
        float* const row = filter.coefficients.data() + static_cast<std::size_t>(phase) * filter.taps;
        std::vector<double> row_exact(filter.taps);
        double sum = 0;
        for (std::size_t i = 0; i < filter.taps; ++i) {
            // From the tap's input sample to the output's position.
            const double tau = static_cast<double>(phase) / static_cast<double>(up) + filter.reach - 1 -
                               static_cast<double>(i);
            const double r = tau / half_length;
            if (std::fabs(r) >= 1) {
                continue;
            }
            const double x = 2 * cutoff * tau;
            const double sinc = x == 0 ? 1 : std::sin(M_PI * x) / (M_PI * x);
            row_exact[i] = 2 * cutoff * sinc * bessel_i0(beta * std::sqrt(1 - r * r)) / window_scale;
            sum += row_exact[i];
        }
        // Each phase passes a constant signal as it is.
        for (std::size_t i = 0; i < filter.taps; ++i) {
            row[i] = static_cast<float>(row_exact[i] / sum);
        }
    }
    return filter;
}

void convert(const Polyphase& filter, const std::function<void(const Sample_blocks& take)>& stream,
             long long output_count, const Sample_blocks& take)
{
    const auto reach = static_cast<long long>(filter.reach);
    // The input from sample `base` on, zeros before the first.
    std::vector<float> window(static_cast<std::size_t>(reach), 0.0F);
    long long base = -reach;
    std::vector<float> out;
    out.reserve(1U << 16U);
    long long made = 0;
    long long start = 0; // the input sample of the next output's position, rounded down
    long long phase = 0; // and its fraction, in 1/up
    const auto flush = [&] {
        if (!out.empty()) {
            take({out.size(), out.data()});
            out.clear();
        }
    };
    // Makes every output whose taps the window holds.
    const auto make = [&] {
        const long long held_end = base + static_cast<long long>(window.size());
        while (made < output_count && start + reach < held_end) {
            // The taps of the next outputs that the window holds, up to four.
            const float* x[outputs_at_once] = {};
            const float* c[outputs_at_once] = {};
            std::size_t next = 0;
            for (; next < outputs_at_once && made + static_cast<long long>(next) < output_count &&
                   start + reach < held_end;
                 ++next) {
                x[next] = window.data() + (start - reach + 1 - base);
                c[next] = filter.coefficients.data() + static_cast<std::size_t>(phase) * filter.taps;
                phase += filter.down;
                start += phase / filter.up;
                phase %= filter.up;
            }
            float sums[outputs_at_once] = {};
            if (next == outputs_at_once) {
                dots(x, c, filter.taps, sums);
            } else {
                for (std::size_t j = 0; j < next; ++j) {
                    sums[j] = dot(x[j], c[j], filter.taps);
                }
            }
            for (std::size_t j = 0; j < next; ++j) {
                out.push_back(sums[j]);
                ++made;
                if (out.size() == out.capacity()) {
                    flush();
                }
            }
        }
        // What no later output needs.
        const long long needed = std::min(start - reach + 1, held_end);
        if (needed - base > static_cast<long long>(window.size() / 2)) {
            window.erase(window.begin(), window.begin() + (needed - base));
            base = needed;
        }
    };
    stream([&](const Sample_block& block) {
        if (block.values != nullptr) {
            window.insert(window.end(), block.values, block.values + block.count);
        } else {
            for (std::size_t i = 0; i < block.count; ++i) {
                window.push_back((*block.code_values)[block.codes[i]]);
            }
        }
        make();
    });
    // Zeros past the end, as many as the last outputs reach.
    while (made < output_count) {
        window.insert(window.end(), std::size_t{1} << 12U, 0.0F);
        make();
    }
    flush();
}
