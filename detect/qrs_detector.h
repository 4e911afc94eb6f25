#pragma once

#include <vector>

// The project's own QRS detector, after the method Pan and Tompkins published
// in 1985: a band-pass of about 5 to 15 Hz, a derivative, squaring and a
// moving-window integration of 150 ms, whose peaks are taken as beats over
// adaptive signal and noise levels, with a search back at a lower threshold
// where a beat is overdue, and T waves told apart by their slope. Here the
// filters are moving means centred on each sample, so that they work at any
// rate with no delay to undo, and each beat is then put on the QRS complex's
// largest deflection from the signal's local level, at the sample.
//
// Returns the samples of the beats of `samples`, taken at `rate` samples per
// second, in increasing order; none for a flat signal. A NaN (a gap in the
// record) counts as the sample before it.
std::vector<long long> detect_qrs(const std::vector<float>& samples, double rate);
