#pragma once

// Times and counts carried from one rate to another. Every rate is taken
// exactly as the double it is (a whole number, as nearly every record's
// rate is, or a binary fraction), and the arithmetic is done in whole
// numbers: a time in seconds, or a quotient of doubles far into a long
// record, can land a hair off a half or off a whole sample.

// The sample nearest a time (never negative) of `time` ticks of
// `ticks_per_second`, at `rate` samples per second: time x rate / ticks per
// second, rounded a half up.
long long nearest_sample(long long time, double ticks_per_second, double rate);

// The whole samples at `rate` in `count` samples (never negative) at
// `from_rate`: count x rate / from rate, rounded down.
long long whole_samples(long long count, double from_rate, double rate);
