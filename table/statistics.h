#pragma once

#include <cstddef>
#include <optional>
#include <vector>

// What the summary says of one record's amplitudes of one label.
struct Statistics {
    std::size_t finite = 0;
    std::size_t other = 0; // inf, -inf, nan
    std::optional<double> median;
    std::optional<double> mean;
    std::optional<double> standard_deviation; // with n - 1: none for one value
    std::optional<double> p5;
    std::optional<double> p95;
};

// The percentile `p` (0 to 1) of `sorted`, ascending and not empty, as R's
// quantile() type 7, numpy's and pandas' default: the value at rank
// h = (n - 1) p counted from 0, interpolated linearly between the values at
// floor(h) and floor(h) + 1.
double percentile(const std::vector<double>& sorted, double p);

// The statistics of the finite values `finite` (sorted in place) beside
// `other` values that are not.
Statistics statistics(std::vector<double>& finite, std::size_t other);
