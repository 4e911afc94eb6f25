/*
 * Gathers record folders from a list, from a search below given directories, or from both, and
 * adds each distinct folder's rows to the table and, if asked for, to the summary. Both outputs
 * are opened before any folder is looked at and put in place after the last one. A folder that
 * fails is reported and skipped, and only changes the exit status. An output that would replace an
 * input ends the whole run instead: that File_error passes through every step up to write_tables,
 * which turns it into a message and status 1.
 */
#include "table.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string_view>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

#include "line_reader.h"
#include "messages.h"
#include "output_file.h"
#include "record_folders.h"
#include "record_table.h"
#include "summary.h"

namespace {

constexpr const char* table_header = "record,beat,label,subtype,time,sample,amplitude,signal,unit\n";

// An output and what is not yet written to it: written in large pieces.
struct Output {
    Output_file file;
    std::string buffer;
};

void add(Output& output, std::string_view bytes)
{
    // Bytes gather until there is at least 1 MiB (1 << 20), so that many small records cost few
    // writes. What is left below that stays in the buffer, and write_each_table has to write it
    // after the last folder.
    constexpr std::size_t piece = std::size_t{1} << 20U;
    output.buffer += bytes;
    if (output.buffer.size() >= piece) {
        write_output(output.file, output.buffer);
        output.buffer.clear();
    }
}

// Throws where an output would replace an input, `status` and named `shown`
// in messages: it is refused before anything is put in place.
void check_not_replaced(const Output& table, const Output& summary, const std::string& shown,
                        const struct stat& status)
{
    for (const Output* output : {&table, &summary}) {
        if (replaces_file(output->file, status)) {
            throw File_error(output->file.name, "would replace the input " + shown);
        }
    }
}

// The folders named by the list's lines, empty ones skipped. Returns "" or
// the error of reading it.
std::string listed_folders(const std::string& list, std::vector<std::string>& folders)
{
    // A list of "-" is read through /dev/stdin, so that one reader serves both sources. A file
    // really named - has to be given as ./-.
    const bool standard_input = list == "-";
    const int error = read_lines_errno(standard_input ? "/dev/stdin" : list.c_str(), std::size_t{64} * 1024,
                                       [&](std::string_view line) {
                                           if (!line.empty()) {
                                               folders.emplace_back(line);
                                           }
                                           return true;
                                       });
    if (error == 0) {
        return {};
    }
    return (standard_input ? std::string("standard input") : shown_name(list)) + ": " + std::strerror(error);
}

int write_each_table(const Table_options& options)
{
    Output table;
    Output summary;
    open_output(table.file, options.table);
    if (!options.summary.empty()) {
        open_output(summary.file, options.summary);
    }
    std::vector<std::string> folders;
    if (options.from_list) {
        struct stat status {};
        // Standard input has no path, so its descriptor is asked; it may be redirected from the
        // very file that an output names. Where stat fails the check is skipped, and the reading
        // that follows is left to report the reason.
        if (options.list == "-" ? ::fstat(STDIN_FILENO, &status) == 0
                                : ::stat(options.list.c_str(), &status) == 0) {
            check_not_replaced(table, summary,
                               options.list == "-" ? "standard input" : shown_name(options.list), status);
        }
        const std::string error = listed_folders(options.list, folders);
        // Without its list the run does not know its folders, so it ends here with nothing put in
        // place, unlike a folder that cannot be read, which is passed over.
        if (!error.empty()) {
            report_error(error);
            return 1;
        }
    }
    bool failed = false;
    std::vector<std::string> search_errors;
    for (const std::string& dir : options.dirs) {
        find_record_folders(dir, options.report, folders, search_errors);
    }
    // The search goes through all the directories before its errors are reported, and the folders
    // it did find are still written.
    for (const std::string& search_error : search_errors) {
        report_error(search_error);
        failed = true;
    }

    add(table, table_header);
    if (!options.summary.empty()) {
        add(summary, summary_header);
    }
    // Each folder once, however often it is named.
    std::set<std::pair<dev_t, ino_t>> seen;
    std::string summary_rows;
    for (const std::string& folder : folders) {
        struct stat status {};
        // errno is kept at once, before another call can change it. Where stat succeeds on
        // something that is not a folder, there is no errno to show and ENOTDIR serves as the
        // reason.
        const int stat_error = ::stat(folder.c_str(), &status) == 0 ? 0 : errno;
        if (stat_error != 0 || !S_ISDIR(status.st_mode)) {
            report_error(shown_name(folder) + ": " + std::strerror(stat_error != 0 ? stat_error : ENOTDIR));
            failed = true;
            continue;
        }
        // Device and inode tell folders apart, not their spelling: `a`, `./a` and a link to it are
        // one folder, and its rows carry the name that came first.
        if (!seen.emplace(status.st_dev, status.st_ino).second) {
            continue;
        }
        Record_table record = record_table(folder, options.report);
        // This comes before the record's error is looked at, so that an output naming a file of a
        // failed record is refused as well.
        for (const Record_file& file : record.files) {
            check_not_replaced(table, summary, shown_name(file.path), file.status);
        }
        if (!record.error.empty()) {
            report_error(shown_name(folder) + ": " + record.error);
            failed = true;
            continue;
        }
        add(table, record.rows);
        if (!options.summary.empty()) {
            summary_rows.clear();
            append_summary_rows(summary_rows, folder, record);
            add(summary, summary_rows);
        }
    }
    // The rest of each buffer, less than 1 MiB, has to go out before the files are put in place.
    write_output(table.file, table.buffer);
    if (!options.summary.empty()) {
        write_output(summary.file, summary.buffer);
    }
    // A summary is put in place only beside its table.
    put_in_place(table.file, summary.file);
    // Failed folders do not hold back the others' rows: the outputs are put in place without them,
    // and status 1 tells that something is missing.
    return failed ? 1 : 0;
}

} // namespace

int write_tables(const Table_options& options)
{
    try {
        return write_each_table(options);
    } catch (const File_error& error) {
        // An empty path stands for standard output here, as an empty name does in Output_file.
        report_error((error.path.empty() ? std::string("standard output") : shown_name(error.path)) + ": " +
                     printable(error.reason));
        return 1;
    }
}
