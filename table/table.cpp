#include "table.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

#include <sys/stat.h>

#include "line_reader.h"
#include "messages.h"
#include "output_file.h"
#include "record_folders.h"
#include "record_table.h"
#include "summary.h"

namespace {

constexpr const char* program_name = "beat-amplitude-table";
constexpr const char* table_header = "record,beat,label,subtype,time,sample,amplitude,signal,unit\n";

void report_error(const std::string& message)
{
    write_error_line(std::string(program_name) + ": " + message + "\n");
}

// The folders named by the list's lines, empty ones skipped. Returns "" or
// the error of reading it.
std::string listed_folders(const std::string& list, std::vector<std::string>& folders)
{
    const bool standard_input = list == "-";
    const std::string path = standard_input ? "/dev/stdin" : list;
    const std::string error = read_lines(path.c_str(), std::size_t{64} * 1024, [&](std::string_view line) {
        if (!line.empty()) {
            folders.emplace_back(line);
        }
        return true;
    });
    if (error.empty()) {
        return {};
    }
    // The reason after the path.
    return (standard_input ? std::string("standard input") : shown_name(list)) + error.substr(path.size());
}

} // namespace

int write_tables(const Table_options& options)
{
    Output_file table;
    Output_file summary;
    std::string error = open_output(table, options.table);
    if (error.empty() && !options.summary.empty()) {
        error = open_output(summary, options.summary);
    }
    std::vector<std::string> folders;
    if (error.empty() && options.from_list) {
        error = listed_folders(options.list, folders);
    }
    if (!error.empty()) {
        report_error(error);
        return 1;
    }
    bool failed = false;
    std::vector<std::string> search_errors;
    for (const std::string& dir : options.dirs) {
        find_record_folders(dir, options.report, folders, search_errors);
    }
    for (const std::string& search_error : search_errors) {
        report_error(search_error);
        failed = true;
    }

    error = write_output(table, table_header);
    if (!options.summary.empty() && error.empty()) {
        error = write_output(summary, summary_header);
    }
    // Each folder once, however often it is named.
    std::set<std::pair<dev_t, ino_t>> seen;
    std::string summary_rows;
    for (const std::string& folder : folders) {
        if (!error.empty()) {
            break;
        }
        struct stat status {};
        const int stat_error = ::stat(folder.c_str(), &status) == 0 ? 0 : errno;
        if (stat_error != 0 || !S_ISDIR(status.st_mode)) {
            report_error(shown_name(folder) + ": " + std::strerror(stat_error != 0 ? stat_error : ENOTDIR));
            failed = true;
            continue;
        }
        if (!seen.emplace(status.st_dev, status.st_ino).second) {
            continue;
        }
        Record_table record = record_table(folder, options.report);
        if (!record.error.empty()) {
            report_error(shown_name(folder) + ": " + record.error);
            failed = true;
            continue;
        }
        error = write_output(table, record.rows);
        if (!options.summary.empty() && error.empty()) {
            summary_rows.clear();
            append_summary_rows(summary_rows, folder, record);
            error = write_output(summary, summary_rows);
        }
    }
    if (error.empty()) {
        error = finish_outputs(table, summary);
    }
    if (!error.empty()) {
        report_error(error);
        return 1;
    }
    return failed ? 1 : 0;
}
