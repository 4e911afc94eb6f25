#pragma once

#include <string>

#include "record_table.h"

// The summary's header line.
extern const char* const summary_header;

// Appends to `out` one summary row per label of the record `folder`, in byte
// order of the labels: record,label,finite,other,median,mean,sd,p5,p95,
// signal,unit, each number the shortest text that reads back as its double,
// and empty where there is none; the signal and unit are the record's.
// Sorts the finite amplitudes in place.
void append_summary_rows(std::string& out, const std::string& folder, Record_table& record);
