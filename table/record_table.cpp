/*
 * Builds one record folder's share of the table by walking two files in step. The report is read
 * whole into memory first, with an index of where its lines end; the beat list is then streamed,
 * and each of its lines is paired with the report line of the same number. Rows and amplitudes by
 * label grow together in that callback, and the first problem ends the walk. A failure is handed
 * back as text in the result, with rows and amplitudes emptied, so the caller must look at the
 * error before using them.
 */
#include "record_table.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

#include <sys/stat.h>

#include "beat_list.h"
#include "csv_field.h"
#include "line_reader.h"
#include "measured_signal.h"
#include "messages.h"
#include "split.h"

namespace {

constexpr std::size_t block_size = std::size_t{64} * 1024;
constexpr const char* beat_list_name = "100.qrs";

std::string joined(const std::string& folder, const std::string& name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Whether there is something at `path` (a link that loops is something),
// added to the table's files where stat tells what.
bool exists(const std::string& path, Record_table& table)
{
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        table.files.push_back({path, status});
        return true;
    }
    // Only ENOENT means absent. With another reason, such as a folder that may not be searched,
    // the file counts as there, so that the attempt to read it gives the true reason instead of a
    // message that it is missing.
    return errno != ENOENT;
}

// The report's lines: its text and where each line ends.
struct Report {
    std::string text;
    std::vector<std::size_t> line_ends;
    std::string_view line(std::size_t index) const
    {
        const std::size_t begin = index == 0 ? 0 : line_ends[index - 1] + 1;
        return std::string_view(text).substr(begin, line_ends[index] - begin);
    }
};

// "" or the error of reading the report at `path`, named `name` in it.
std::string read_report(const std::string& path, const std::string& name, Report& report)
{
    const int error = read_line_chunks_errno(path.c_str(), block_size, [&](std::string_view lines) {
        // Breaks are found at positions within this chunk; the length of the text before the chunk
        // is added turns them into positions in the whole text.
        const std::size_t offset = report.text.size();
        report.text += lines;
        for (std::size_t at = lines.find('\n'); at != std::string_view::npos; at = lines.find('\n', at + 1)) {
            report.line_ends.push_back(offset + at);
        }
        return true;
    });
    if (error != 0) {
        return name + ": " + std::strerror(error);
    }
    // A last line without a break ends where the text ends and still counts. An empty report has
    // no lines.
    if (!report.text.empty() && report.text.back() != '\n') {
        report.line_ends.push_back(report.text.size());
    }
    return {};
}

// Whether the whole of `text` is a number as the report writes one, and its
// value.
bool read_amplitude(std::string_view text, double& value)
{
    const char* const end = text.data() + text.size();
    // from_chars stops at the first byte it cannot use, so "1.5x" is refused because it stops
    // before the x. It takes no leading space or plus sign, but does take inf and nan, which the
    // caller counts apart.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return !text.empty() && error == std::errc() && stop == end;
}

} // namespace

Record_table record_table(const std::string& folder, const std::string& report_name)
{
    Record_table table;
    const std::string report_path = joined(folder, report_name);
    const std::string beats_path = joined(folder, beat_list_name);
    // Both files are looked for before either answer is used, so that table.files names whichever
    // is there even when the other is missing.
    const bool has_report = exists(report_path, table);
    const bool has_beats = exists(beats_path, table);
    if (!has_report) {
        table.error =
            has_beats ? std::string(beat_list_name) + " but no " + report_name : "no " + report_name;
        return table;
    }
    if (!has_beats) {
        table.error = report_name + " but no " + beat_list_name;
        return table;
    }
    Report report;
    table.error = read_report(report_path, report_name, report);
    if (!table.error.empty()) {
        return table;
    }
    const std::size_t lines = report.line_ends.size();

    // The folder, the signal and the unit are the same in all rows of the record, so their CSV
    // text is made once, outside the loop.
    std::string record;
    append_csv_field(record, folder);
    record += ',';
    const Measured_signal measured = measured_signal(folder);
    table.signal = measured.signal;
    table.unit = measured.unit;
    std::string signal_columns = ",";
    append_csv_field(signal_columns, measured.signal);
    signal_columns += ',';
    append_csv_field(signal_columns, measured.unit);
    std::size_t line_number = 0;
    std::vector<std::string> columns;
    const int read_error = read_lines_errno(beats_path.c_str(), block_size, [&](std::string_view line) {
        // The report sets the number of rows: beat lines past its last line are left unread and
        // are no error. An empty report thus gives no rows and no error.
        if (line_number == lines) {
            return false;
        }
        ++line_number;
        columns.clear();
        split(std::string(line), " ", columns);
        if (columns.size() < columns_needed) {
            table.error = line_message(beat_list_name, line_number, columns_message(columns.size()));
            return false;
        }
        const std::string_view amplitude = report.line(line_number - 1);
        double value = 0;
        if (!read_amplitude(amplitude, value)) {
            table.error = line_message(report_name, line_number, quoted(amplitude) + " is not a number");
            return false;
        }
        // The entry is made when the label is first seen, so a label with nothing but inf or nan
        // still appears, with an empty `finite`.
        Label_amplitudes& of_label = table.amplitudes[columns[1]];
        if (std::isfinite(value)) {
            of_label.finite.push_back(value);
        } else {
            ++of_label.other;
        }
        table.rows += record;
        for (std::size_t column = 0; column < columns_needed; ++column) {
            append_csv_field(table.rows, columns[column]);
            table.rows += ',';
        }
        // The report's own text goes into the row, not `value`, so no digit changes on the way
        // through a double.
        append_csv_field(table.rows, amplitude);
        table.rows += signal_columns;
        table.rows += '\n';
        return true;
    });
    if (read_error != 0) {
        table.error = std::string(beat_list_name) + ": " + std::strerror(read_error);
    } else if (table.error.empty() && line_number < lines) {
        // The beat list ran out first. Three report lines beside two beat lines give
        // "amplitudes.txt has 3 lines, 100.qrs only 2".
        table.error = report_name + " has " + std::to_string(lines) + (lines == 1 ? " line, " : " lines, ") +
                      beat_list_name + " only " + std::to_string(line_number);
    }
    // Rows made before the failing line are dropped too; the files stay, since the caller checks
    // them against its outputs even for a failed record.
    if (!table.error.empty()) {
        table.rows.clear();
        table.amplitudes.clear();
    }
    return table;
}
