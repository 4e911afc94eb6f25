#pragma once

// A small writer of MIT (WFDB) records for the tests, made from the formats'
// descriptions apart from the importer's reader, so that each checks the
// other.
#include <initializer_list>
#include <string>
#include <vector>

// The bytes of a signal file in `format` (8, 16, 24, 32, 61, 80, 160, 212,
// 310 or 311) holding the samples of `signals`, frame after frame: each
// signal's samples of the frame in turn, one unless `samples_per_frame`
// gives another number for it. Format 8 stores each signal's differences,
// the first from its initial value (0 where none is given).
std::string mit_signal_bytes(int format, const std::vector<std::vector<int>>& signals,
                             const std::vector<int>& initial_values = {},
                             const std::vector<int>& samples_per_frame = {});

// The sum of the samples modulo 2^16, as a header writes it: -32768 to 32767.
int mit_checksum(const std::vector<int>& samples);

// The same for a sum of samples already taken, modulo 2^32.
int mit_checksum_of_sum(unsigned sum);

struct Mit_annotation {
    long long sample = 0;
    int code = 0;
    int subtype = 0;
    int chan = 0;
    int num = 0;
    std::string aux = {};
};

// An annotation file in the MIT format as WFDB writes one: a SKIP entry
// before an annotation more than 1023 samples after the one before it, SUB
// where the subtype is not 0, CHN and NUM where they change, AUX where there
// is text, and the end mark. `notes` open the file as a block of NOTEs at
// time 0 (a time resolution, definitions of annotation types), closed as the
// format's writers close it: a SKIP of -1, so that the first annotation's
// step is one more than its time.
std::string mit_annotation_bytes(const std::vector<Mit_annotation>& annotations,
                                 const std::vector<std::string>& notes = {});

// 16-bit words as an annotation file stores them, low byte first: for
// entries the writer above would not make.
std::string word_bytes(std::initializer_list<unsigned> words);
