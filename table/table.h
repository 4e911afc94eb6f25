#pragma once

#include <string>
#include <vector>

// What beat-amplitude-table was asked to do.
struct Table_options {
    std::string table;   // the table's file; empty: standard output
    std::string summary; // the summary's file; empty: no summary
    std::string report = "amplitudes.txt";
    std::vector<std::string> dirs; // searched for record folders
    bool from_list = false;        // the folders are the lines of `list` instead
    std::string list;              // "-": standard input
};

// Writes the table of the record folders, and the summary if asked for, each
// whole or not at all, and an error line on standard error for each folder
// that fails. Returns the exit status: 0, or 1 when any folder or an output
// failed.
int write_tables(const Table_options& options);
