#pragma once

// The FLAC formats' signal files for the tests, written with libFLAC's
// encoder.
#include <string>
#include <vector>

// The FLAC stream of `bits` bits per sample (8, 16 or 24: formats 508, 516
// and 524) holding `signals`, one FLAC channel each, in the order given.
std::string mit_flac_bytes(int bits, const std::vector<std::vector<int>>& signals);
