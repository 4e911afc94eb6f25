#pragma once

#include <vector>

// How a list of beats found compares with a reference list, beat by beat, in
// the manner of ANSI/AAMI EC57: a beat found within the match window of a
// reference beat is a true positive, each beat of either list used once; a
// reference beat left unmatched is a false negative, a beat found left
// unmatched a false positive.
struct Beat_match {
    long long true_positives = 0;
    long long false_negatives = 0;
    long long false_positives = 0;
    std::vector<long long> offsets; // |found - reference| of each match, in samples
};

// The match of `found` against `reference`, both sample numbers in
// increasing order, within `window` samples (150 ms at the record's rate).
Beat_match match_beats(const std::vector<long long>& reference, const std::vector<long long>& found,
                       long long window);

// Sums of several records' matches.
void add_match(Beat_match& total, const Beat_match& record);

// Sensitivity TP / (TP + FN) and positive predictivity TP / (TP + FP), in
// percent; 100 where there is nothing to count.
double sensitivity(const Beat_match& match);
double positive_predictivity(const Beat_match& match);

// The `fraction` quantile (0.5 the median) of the offsets, the nearest rank;
// 0 where there are none.
long long offset_quantile(const Beat_match& match, double fraction);
