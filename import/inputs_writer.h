#pragma once

#include <cstddef>
#include <string>

#include "record.h"

// Room for the longest text of sample_text (15 characters)
// and a line break.
constexpr std::size_t sample_text_size = 16;

// Writes the shortest text that beat-amplitude reads back as exactly `value`
// (atof, then the nearest float) to `text`, which has room for
// sample_text_size characters; returns its length.
std::size_t sample_text(float value, char* text);

// The sample that beat-amplitude reads from the line sample_text writes for
// `value`: what a measurement made without the text must take.
float sample_as_read(float value);

// Appends the beat list's line of `beat`, the `number`th of the record,
// "NUMBER LABEL SUBTYPE SECONDS SAMPLE" and a line break, its time in ticks
// of `ticks_per_second`.
void append_beat_line(std::string& text, std::size_t number, const Record_beat& beat,
                      double ticks_per_second);

// Room for the longest text of seconds_text: a double's 309 integer digits,
// a sign, a point and three decimals.
constexpr std::size_t seconds_text_size = 320;

// Writes `seconds` with three decimals, as to_chars in fixed notation with a
// precision of 3 writes it, to `text`, which has room for
// seconds_text_size characters; returns its length.
std::size_t seconds_text(double seconds, char* text);

// Writes the record's signal to DIR/100_extracted.dat, one sample per line,
// and its beats to DIR/100.qrs, one per line: "NUMBER LABEL SUBTYPE SECONDS
// SAMPLE". DIR (the current folder when empty) is made with its parents when
// missing. Both files are written under temporary names in DIR first and
// then put in place together, so that DIR holds either both new files or
// what it held before. Throws Import_error.
void write_inputs(const std::string& dir, const Record& record);
