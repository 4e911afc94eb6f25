#pragma once

#include <string_view>

// The label of MIT annotation code `code` when it marks a beat (a QRS
// complex), or nullptr for every other code: rhythm, noise, comment and
// waveform annotations among them.
const char* mit_beat_label(int code);

// Whether an EDF+/BDF+ annotation text is one of the standard one-letter beat
// labels, those of the MIT beat codes.
bool is_beat_label(std::string_view text);
