#pragma once

#include <string>
#include <vector>

#include "beats.h"

// Only this many lines of a beat list are read; any further lines are not.
constexpr std::size_t max_beats = 1000;

// Appends a beat for each of the first `limit` lines of the beat list
// `name` to `beats_vector`: columns 1, 3 and 5 of a line, separated by
// spaces, are its `col0`, `col2` and `position`. Where `lines` is given, each
// line read is appended to it too. Returns "" or the error, "NAME: reason"
// or "NAME:LINE: reason"; a line with fewer than five columns is one.
std::string read_beat_list(const char* name, std::vector<Beats>& beats_vector, std::size_t limit = max_beats,
                           std::vector<std::string>* lines = nullptr);

// The columns a beat line needs, and the error for a line of `columns` only:
// "2 columns, expected at least 5 separated by spaces".
constexpr std::size_t columns_needed = 5;
std::string columns_message(std::size_t columns);
