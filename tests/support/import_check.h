#pragma once

// What the importer's tests share: running beat-amplitude-import on records
// made here, checking its two files and beat-amplitude's report on them, the
// samples and beats the records hold, and the good records that the failing
// imports damage.
#include <cstddef>
#include <string>
#include <vector>

#include "mit_writer.h"
#include "program_run.h"

// Within a time limit, so that an import that blocks (on a FIFO, say) fails
// its test instead of hanging it. `before` runs first in the same shell: a
// limit, say.
Result import_in(const std::string& dir, const std::string& args, const std::string& before = "");

// The signal file holds one line per sample, each read by atof and the
// nearest float as exactly the sample expected (any NaN for a NaN).
void expect_signal(const std::string& path, const std::vector<float>& expected);

// The report beat-amplitude must give: for each of the first 1000 beats,
// the known sample 16 after it minus the one 37 after it.
std::string expected_report(const std::vector<float>& samples, const std::vector<long long>& positions);

// beat-amplitude's report on the imported folder.
void expect_report(const std::string& dir, const std::vector<float>& samples,
                   const std::vector<long long>& positions);

std::vector<long long> positions_in(const std::string& beat_list);

// A successful import: nothing on stdout or stderr, the beat list exactly,
// the samples exactly, and the report on them.
void expect_import(const std::string& dir, const std::string& args, const std::string& out,
                   const std::string& beat_list, const std::vector<float>& samples);

// A wave over the format's range, reaching both ends of it but its lowest
// value, which marks an invalid sample.
std::vector<int> wave(std::size_t count, int amplitude, double phase, bool with_ends);

std::vector<float> physical(const std::vector<int>& samples, double gain, int baseline);

// The frames [first, first + count) of `samples`.
std::vector<int> part_of(const std::vector<int>& samples, std::size_t first, std::size_t count);

// The annotations of the MIT records: beats of several kinds, one at sample
// 0 and one 1300 samples after the one before it (a SKIP entry), with SUB,
// CHN, NUM and AUX entries among them, and rhythm, noise and comment
// annotations that are not beats.
extern const std::vector<Mit_annotation> mit_annotations;

// Their beat list.
extern const std::string mit_beat_list;

// A record `name` of one signal in format 212, with the annotations above,
// in `dir`, which is made.
void lay_out_mit_record(const std::string& dir, const std::string& name, const std::vector<int>& samples);

// The good MIT record's samples and header; functions, so that tables of
// other files can use them as they are made.
const std::vector<int>& good_samples();
const std::string& good_header();

// Good records of each kind, and out/, which holds an earlier import.
void lay_out_records(const std::string& dir);

// Shell words that load the fault shim (tests/fault_shim.cpp) into the
// import with the given knobs: "SHIM_FAIL_RENAME=2", say. LD_PRELOAD splits
// its list at spaces and colons and knows no quoting, so the shim goes in as
// a descriptor the shell opens and the import inherits, named by a path free
// of both whatever the build folder's path holds.
std::string with_faults(const std::string& knobs);

// The same for a knob that stops the import with SIGTERM, which then ends
// the shell too, so that it says nothing of it.
std::string with_stop(const std::string& knobs);

std::string reason(int error);
