#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>

// The amplitudes of one label in one record: the finite ones as numbers, the
// others (inf, -inf, nan) counted.
struct Label_amplitudes {
    std::vector<double> finite;
    std::size_t other = 0;
};
using Amplitudes_by_label = std::map<std::string, Label_amplitudes, std::less<>>;

// A file of a record folder that is there, and what stat says of it.
struct Record_file {
    std::string path;
    struct stat status;
};

// One record folder's part of the table: its CSV rows, and its amplitudes by
// label for the summary; or, with `error` set, neither. Either way, the
// report and the beat list that are there, read or not.
struct Record_table {
    std::string error;  // "" or the reason, without the folder's name
    std::string signal; // the signal measured and its unit, from the folder's description
    std::string unit;
    std::string rows;
    Amplitudes_by_label amplitudes;
    std::vector<Record_file> files;
};

// The part of the record in `folder` (written as given in its rows' record
// column), pairing line j of the report `report_name` with line j of its
// 100.qrs: record,beat,label,subtype,time,sample,amplitude,signal,unit, the
// beat list's five columns, the amplitude copied as written, and the signal
// and unit that the folder's description names (empty without one). A report that is missing
// beside a beat list, or has more lines than it, or a line that is not a
// number, is an error; so is a beat line of fewer than five columns.
Record_table record_table(const std::string& folder, const std::string& report_name);
