#pragma once

#include <string>

#include "record.h"

// Reads signal `channel` (from 1) of the MIT record whose header is
// `header_path` ("NAME.hea"), and the beats of its annotation file
// "NAME.ANNOTATOR" beside it. Throws Import_error naming the file at fault.
Record read_mit_record(const std::string& header_path, int channel, const std::string& annotator);
