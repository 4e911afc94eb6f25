#pragma once

#include <optional>
#include <string>

#include "record.h"
#include "signal_choice.h"

// Reads the chosen signal of the MIT record whose header is `header_path`
// ("NAME.hea"), and the beats of its annotation file "NAME.ANNOTATOR" beside
// it; with an empty `annotator`, no beats. Throws Import_error naming the
// file at fault.
Record read_mit_record(const std::string& header_path, const Signal_choice& choice,
                       const std::string& annotator);

// read_mit_record, but a multi-segment record's signal is not held: the
// record's stream_samples reads it a segment at a time, and a block of each
// at a time where its format is streamed, throwing Import_error where that
// fails or a checksum does not match.
Record open_mit_record(const std::string& header_path, const Signal_choice& choice,
                       const std::string& annotator);

// The header of the MIT record that `name` names: `name` itself where it ends
// in ".hea", else "NAME.hea" where that exists (a record named as the field's
// tools name it, "mitdb/100"); none otherwise.
std::optional<std::string> mit_header_of(const std::string& name);

// Where `path` is a signal file of an MIT record, the header beside it that
// names it ("mitdb/100.hea" for "mitdb/100.dat"); none otherwise.
std::optional<std::string> mit_header_naming(const std::string& path);
