#pragma once

#include <string>
#include <vector>

// Appends to `folders` each folder at or below `dir` that holds a file (or
// anything) named `report` or 100.qrs: `dir` itself as given, the others as
// `dir` joined with their path below it, depth first and in byte order of
// names. Links to folders below `dir` are not followed. A folder that cannot
// be read appends "'FOLDER': reason" to `errors`.
void find_record_folders(const std::string& dir, const std::string& report, std::vector<std::string>& folders,
                         std::vector<std::string>& errors);
