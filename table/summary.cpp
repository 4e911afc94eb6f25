/*
 * Turns the amplitudes gathered for one record into CSV rows, one for each label in the map's
 * order. Each label's values go through statistics(), and the results are appended as text between
 * the record's name and its signal columns, which are built once. A record without amplitudes adds
 * no row.
 */
#include "summary.h"

#include <charconv>
#include <optional>

#include "csv_field.h"
#include "statistics.h"

const char* const summary_header = "record,label,finite,other,median,mean,sd,p5,p95,signal,unit\n";

namespace {

template <typename Number> void append_number(std::string& out, Number value)
{
    // The shortest text of a double takes at most 24 characters and a 64-bit count 20, so the
    // conversion fits and its error code needs no check.
    char text[64];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void append_optional(std::string& out, const std::optional<double>& value)
{
    // The comma comes even without a value, so that the later columns keep their places: a label
    // with one finite value has an empty sd between two commas.
    out += ',';
    if (value) {
        append_number(out, *value);
    }
}

} // namespace

void append_summary_rows(std::string& out, const std::string& folder, Record_table& record_table)
{
    std::string record;
    append_csv_field(record, folder);
    std::string signal_columns = ",";
    append_csv_field(signal_columns, record_table.signal);
    signal_columns += ',';
    append_csv_field(signal_columns, record_table.unit);
    for (auto& [label, values] : record_table.amplitudes) {
        const Statistics of_label = statistics(values.finite, values.other);
        out += record;
        out += ',';
        append_csv_field(out, label);
        out += ',';
        append_number(out, of_label.finite);
        out += ',';
        append_number(out, of_label.other);
        append_optional(out, of_label.median);
        append_optional(out, of_label.mean);
        append_optional(out, of_label.standard_deviation);
        append_optional(out, of_label.p5);
        append_optional(out, of_label.p95);
        out += signal_columns;
        out += '\n';
    }
}
