/*
 * Computes the summary figures of one label's values. The sort in statistics comes before its
 * percentile calls, which rely on ascending order.
 */
#include "statistics.h"

#include <algorithm>
#include <cmath>

double percentile(const std::vector<double>& sorted, double p)
{
    // For {10, 20, 30, 40} and p = 0.5, h is 1.5, so the result is 20 + 0.5 * 10 = 25.
    const double h = static_cast<double>(sorted.size() - 1) * p;
    const double below = std::floor(h);
    const auto at = static_cast<std::size_t>(below);
    // With p = 1 or a single value there is no neighbour above to interpolate towards.
    if (at + 1 >= sorted.size()) {
        return sorted[at];
    }
    return sorted[at] + (h - below) * (sorted[at + 1] - sorted[at]);
}

Statistics statistics(std::vector<double>& finite, std::size_t other)
{
    Statistics result;
    result.finite = finite.size();
    result.other = other;
    // The optionals stay empty; percentile could not be called, since size() - 1 would wrap
    // around.
    if (finite.empty()) {
        return result;
    }
    std::sort(finite.begin(), finite.end());
    result.median = percentile(finite, 0.5);
    result.p5 = percentile(finite, 0.05);
    result.p95 = percentile(finite, 0.95);
    const auto n = static_cast<double>(finite.size());
    double sum = 0;
    for (const double value : finite) {
        sum += value;
    }
    const double mean = sum / n;
    result.mean = mean;
    // Two passes: the squares of the deviations lose nothing to a large mean.
    if (finite.size() > 1) {
        double squares = 0;
        for (const double value : finite) {
            squares += (value - mean) * (value - mean);
        }
        result.standard_deviation = std::sqrt(squares / (n - 1));
    }
    return result;
}
