#pragma once

#include <string_view>

// The label of MIT annotation code `code` when it marks a beat (a QRS
// complex), or nullptr for every other code: rhythm, noise, comment and
// waveform annotations among them.
const char* mit_beat_label(int code);

// The standard one-letter beat label, one of those of the MIT beat codes,
// that an EDF+/BDF+ annotation text is, or nullptr where it is none.
const char* standard_beat_label(std::string_view text);
