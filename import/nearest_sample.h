#pragma once

// The sample nearest a time (never negative) of `time` ticks of
// `ticks_per_second`, at `rate` samples per second: time x rate / ticks per
// second, rounded a half up. In whole numbers where both rates are whole, as
// nearly every record's are: a time in seconds, or a quotient of doubles far
// into a long record, can land a hair off a half.
long long nearest_sample(long long time, double ticks_per_second, double rate);
