#include "beat_file.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string_view>

#include "beat_codes.h"
#include "input_file.h"
#include "messages.h"
#include "nearest_sample.h"

namespace {

// No line of a beat file is longer; a longer one is no beat.
constexpr std::size_t longest_line = 4096;

// Seconds are read to the nanosecond, exactly where they have no more
// decimals.
constexpr long long ticks_per_second = 1000000000;

const char* const unclassified_label = "Q";

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// The fields of a line: apart by blanks, or by a comma or a semicolon with
// blanks around it; a field in double quotes may hold them, and "" in it is
// a quote. None where a quote is not closed.
std::optional<std::vector<std::string>> fields_of(std::string_view line)
{
    std::vector<std::string> fields;
    std::size_t i = 0;
    const auto skip_blanks = [&] {
        while (i < line.size() && is_blank(line[i])) {
            ++i;
        }
    };
    skip_blanks();
    while (i < line.size()) {
        std::string field;
        if (line[i] == '"') {
            for (++i;; ++i) {
                if (i == line.size()) {
                    return std::nullopt;
                }
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        field += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i];
            }
        } else {
            while (i < line.size() && !is_blank(line[i]) && line[i] != ',' && line[i] != ';') {
                field += line[i++];
            }
        }
        fields.push_back(field);
        skip_blanks();
        if (i < line.size() && (line[i] == ',' || line[i] == ';')) {
            ++i;
            skip_blanks();
            if (i == line.size()) {
                fields.emplace_back(); // a separator ends the line: an empty field
            }
        }
    }
    return fields;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A time of whole digits and perhaps a point and decimals, in nanoseconds
// (the tenth decimal rounds a half up); none where the text is no such
// number or too large.
std::optional<long long> nanoseconds_of(const std::string& text)
{
    const std::size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string decimals = point == std::string::npos ? std::string() : text.substr(point + 1);
    const auto all_digits = [](const std::string& digits) {
        return std::all_of(digits.begin(), digits.end(), is_digit);
    };
    if ((whole.empty() && decimals.empty()) || !all_digits(whole) || !all_digits(decimals)) {
        return std::nullopt;
    }
    long long time = 0;
    for (const char c : whole) {
        if (__builtin_mul_overflow(time, 10, &time) || __builtin_add_overflow(time, c - '0', &time)) {
            return std::nullopt;
        }
    }
    long long fraction = 0;
    for (std::size_t d = 0; d < 9; ++d) {
        fraction = fraction * 10 + (d < decimals.size() ? decimals[d] - '0' : 0);
    }
    if (decimals.size() > 9 && decimals[9] >= '5') {
        ++fraction;
    }
    if (__builtin_mul_overflow(time, ticks_per_second, &time) ||
        __builtin_add_overflow(time, fraction, &time)) {
        return std::nullopt;
    }
    return time;
}

// A sample number: whole digits; none otherwise or where it is too large.
std::optional<long long> sample_number_of(const std::string& text)
{
    if (text.empty() || !std::all_of(text.begin(), text.end(), is_digit)) {
        return std::nullopt;
    }
    long long number = 0;
    for (const char c : text) {
        if (__builtin_mul_overflow(number, 10, &number) || __builtin_add_overflow(number, c - '0', &number)) {
            return std::nullopt;
        }
    }
    return number;
}

// Whether the label is one word of printable ASCII, as the beat list's
// fields must be.
bool is_label(const std::string& label)
{
    return !label.empty() &&
           std::all_of(label.begin(), label.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

} // namespace

Beat_file read_beat_file(const std::string& path, double sample_rate, const Record& record,
                         long long sample_count)
{
    Beat_file file;
    file.ticks_per_second = sample_rate > 0 ? sample_rate : static_cast<double>(ticks_per_second);
    const char* const unit = sample_rate > 0 ? "a sample number" : "a time in seconds";
    Text_lines lines = text_lines(open_input_file(path), path, longest_line);
    bool first = true;
    while (const std::optional<std::string_view> line = next_line(lines)) {
        const std::string at = line_message(path, lines.number, "");
        const std::optional<std::vector<std::string>> fields = fields_of(*line);
        if (!fields) {
            throw Import_error(at + "a quote is not closed");
        }
        if (fields->empty() || (*fields)[0][0] == '#') {
            continue;
        }
        const std::string& time_text = (*fields)[0];
        const bool numeric = !time_text.empty() && (is_digit(time_text[0]) || time_text[0] == '.' ||
                                                    time_text[0] == '-' || time_text[0] == '+');
        const bool column_names = first && !numeric;
        first = false;
        if (column_names) {
            continue;
        }
        if (fields->size() > 2) {
            throw Import_error(at + "a beat's time and perhaps its label expected, not " +
                               std::to_string(fields->size()) + " fields");
        }
        if (!time_text.empty() && time_text[0] == '-') {
            throw Import_error(at + quoted(time_text) + " is before the signal's start");
        }
        const std::optional<long long> time =
            sample_rate > 0 ? sample_number_of(time_text) : nanoseconds_of(time_text);
        if (!time) {
            throw Import_error(at + quoted(time_text) + " is not " + unit);
        }
        if (!file.beats.empty() && *time < file.beats.back().time) {
            throw Import_error(at + quoted(time_text) +
                               " is before the beat above it: the beats must be in time order");
        }
        const long long sample = nearest_sample(*time, file.ticks_per_second, record.rate);
        if (sample >= sample_count) {
            throw Import_error(at + "beat " + quoted(time_text) + " is at sample " + std::to_string(sample) +
                               ", past the signal's end (" + std::to_string(sample_count) + " samples)");
        }
        const char* label = unclassified_label;
        if (fields->size() == 2) {
            const std::string& text = (*fields)[1];
            if (!is_label(text)) {
                throw Import_error(at + "label " + quoted(text) + " is not one word of printable ASCII");
            }
            label = standard_beat_label(text);
            if (label == nullptr) {
                label = file.labels.insert(text).first->c_str();
            }
        }
        file.beats.push_back({sample, *time, label, 0});
    }
    if (file.beats.empty()) {
        throw Import_error(path + ": holds no beats");
    }
    return file;
}
