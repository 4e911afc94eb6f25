/*
 * Turns the lines of an MIT header into an Mit_header, whether they come from a text in memory or
 * from a file. Both sources hand one parsing loop a function that yields a line per call. The loop
 * splits a line into views, reads the first line with fields as the record line, and takes from it
 * how many segment or signal lines must follow. The helpers for those lines share a reader holding
 * the path and the current line number, so that a bad field throws Import_error naming its place.
 * A header comes back only if the counted lines were all found.
 */
#include "mit_header.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "input_file.h"
#include "messages.h"
#include "record.h"

namespace {

// The fields of a line, split at spaces and tabs.
std::vector<std::string_view> fields_of(std::string_view line)
{
    // The fields are views into `line`, so they last no longer than its bytes, and a caller can
    // tell a field's offset from its pointer. Runs of blanks yield no empty fields: " 100  2"
    // gives "100" and "2".
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while ((start = line.find_first_not_of(" \t", start)) != std::string_view::npos) {
        // The last field has no blank after it: min turns npos into the line's size.
        const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
        fields.push_back(line.substr(start, end - start));
        start = end;
    }
    return fields;
}

// Whole-text conversions: nothing may follow the number.
template <typename Number> bool read_number(std::string_view text, Number& value)
{
    const char* const end = text.data() + text.size();
    // from_chars takes no leading blank or '+', and reports empty text and a value out of Number's
    // range as errors. On "12x" it stops at the 'x', so the result is false although `value` is
    // already 12.
    const auto [ptr, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && ptr == end;
}

struct Header_reader {
    const std::string& path;
    // Counted up by parse_lines before it handles a line, so the first line is 1.
    int line = 0;

    [[noreturn]] void fail(const std::string& reason) const
    {
        throw Import_error(line_message(path, line, reason));
    }

    // The whole of `text` as a Number that `valid` accepts; `what` names the
    // field in the message otherwise.
    template <typename Number, typename Valid>
    Number number(std::string_view text, const char* what, Valid valid) const
    {
        Number value{};
        // `valid` is asked only about a value that was read whole.
        if (!read_number(text, value) || !valid(value)) {
            fail("bad " + std::string(what) + " " + quoted(text));
        }
        return value;
    }

    int integer(std::string_view text, const char* what) const
    {
        return number<int>(text, what, [](int) { return true; });
    }

    long long count(std::string_view text, const char* what) const
    {
        return number<long long>(text, what, [](long long value) { return value >= 0; });
    }

    double positive(std::string_view text, const char* what) const
    {
        // from_chars also reads "inf" and "nan" as doubles, hence the check for a finite value.
        return number<double>(text, what, [](double value) { return std::isfinite(value) && value > 0; });
    }
};

// The lines that follow the record line: of signals, or of segments.
struct Lines_named {
    std::size_t signals = 0;
    std::size_t segments = 0;
};

// "name[/segments] signals [frequency[/counter[(base)]] [samples [time [date]]]]"
Lines_named read_record_line(const Header_reader& reader, const std::vector<std::string_view>& fields,
                             Mit_header& header)
{
    // The caller has already skipped lines without fields, so fields[0] exists.
    Lines_named named;
    if (const std::size_t slash = fields[0].find('/'); slash != std::string_view::npos) {
        // A slash promises segments: "rec/3" gives 3, while "rec/0" and "rec/" are refused. Zero
        // is thus left to mean a record without segments.
        named.segments = static_cast<std::size_t>(reader.number<long long>(
            fields[0].substr(slash + 1), "number of segments", [](long long value) { return value > 0; }));
    }
    if (fields.size() < 2) {
        reader.fail("no number of signals");
    }
    const long long signals = reader.count(fields[1], "number of signals");
    if (fields.size() > 2) {
        // "360/720(5)" is cut to "360"; the counter frequency and its base are dropped unchecked.
        const std::string_view frequency = fields[2].substr(0, fields[2].find_first_of("/("));
        header.frequency = reader.positive(frequency, "sampling frequency");
    }
    if (fields.size() > 3) {
        const long long samples = reader.count(fields[3], "number of samples");
        // A count of 0 is treated like one left out, and leaves frame_count empty.
        if (samples > 0) {
            header.frame_count = samples;
        }
    }
    // With segments the number of signals is still checked as a number, but no signal lines are
    // expected: the lines that follow are the segments'.
    named.signals = named.segments > 0 ? 0 : static_cast<std::size_t>(signals);
    return named;
}

// "name samples", of a segment of a multi-segment record.
Mit_segment read_segment_line(const Header_reader& reader, const std::vector<std::string_view>& fields)
{
    if (fields.size() < 2) {
        reader.fail("no number of samples of segment " + quoted(fields[0]));
    }
    return {reader.line, std::string(fields[0]), reader.count(fields[1], "number of samples")};
}

// "format[xframe][:skew][+offset]"
void read_format(const Header_reader& reader, std::string_view field, Mit_signal_line& signal)
{
    const auto bad = [&] { reader.fail("bad signal format " + quoted(field)); };
    std::string_view text = field;
    // For "212x2:3+512" the format is 212 and the loop below takes "x2", ":3" and "+512" in turn.
    // Without any mark the whole field is the format.
    const std::size_t first_mark = text.find_first_of("x:+");
    if (!read_number(text.substr(0, first_mark), signal.format)) {
        bad();
    }
    text.remove_prefix(std::min(first_mark, text.size()));
    // The marks are tried once each, in this order. In "16+512x2" the '+' is taken last, "x2"
    // remains, and the check after the loop refuses the field.
    for (const char mark : {'x', ':', '+'}) {
        if (text.empty() || text[0] != mark) {
            continue;
        }
        // The search starts at 1 to pass over the mark itself; the value runs to the next mark or
        // the end. A mark with nothing after it leaves an empty value, which read_number rejects.
        const std::size_t end = std::min(text.find_first_of("x:+", 1), text.size());
        const std::string_view value = text.substr(1, end - 1);
        text.remove_prefix(end);
        const bool read = mark == 'x'
                              ? read_number(value, signal.samples_per_frame) && signal.samples_per_frame > 0
                          : mark == ':' ? read_number(value, signal.skew) && signal.skew >= 0
                                        : read_number(value, signal.byte_offset) && signal.byte_offset >= 0;
        if (!read) {
            bad();
        }
    }
    if (!text.empty()) {
        bad();
    }
}

// "gain[(baseline)][/units]".
std::optional<int> read_gain(const Header_reader& reader, std::string_view field, Mit_signal_line& signal)
{
    const auto bad = [&] { reader.fail("bad ADC gain " + quoted(field)); };
    std::string_view gain = field.substr(0, field.find('/'));
    // True only where something follows the slash, so "200" and "200/" both keep the default
    // units.
    if (gain.size() + 1 < field.size()) {
        signal.units = std::string(field.substr(gain.size() + 1));
    }
    std::optional<int> baseline;
    const std::size_t open = gain.find('(');
    if (open != std::string_view::npos) {
        int value = 0;
        // In "200(1024)" `open` is 3 and the size 9, so 4 characters are read from position 4. The
        // test for ')' must come first: it ensures that the size is at least open + 2, without
        // which the unsigned subtraction would wrap.
        if (gain.back() != ')' || !read_number(gain.substr(open + 1, gain.size() - open - 2), value)) {
            bad();
        }
        baseline = value;
        gain = gain.substr(0, open);
    }
    if (!read_number(gain, signal.gain) || !std::isfinite(signal.gain)) {
        bad();
    }
    if (signal.gain == 0) {
        signal.gain = 200; // an uncalibrated signal: the format's default gain
    }
    // Empty where the field gives no baseline, which the caller must tell apart from a baseline of
    // 0.
    return baseline;
}

// "file format [gain [resolution [zero [initial [checksum [block [description]]]]]]]"
Mit_signal_line read_signal_line(const Header_reader& reader, std::string_view line,
                                 const std::vector<std::string_view>& fields)
{
    Mit_signal_line signal;
    signal.line = reader.line;
    signal.file_name = std::string(fields[0]);
    // The system would take the name as ending there.
    if (signal.file_name.find('\0') != std::string::npos) {
        reader.fail("signal file name " + quoted(signal.file_name) + " holds a NUL byte");
    }
    if (fields.size() < 2) {
        reader.fail("no signal format");
    }
    read_format(reader, fields[1], signal);
    const std::optional<int> baseline =
        fields.size() > 2 ? read_gain(reader, fields[2], signal) : std::nullopt;
    if (fields.size() > 3) {
        // The value is not kept, but a malformed one still refuses the header.
        reader.integer(fields[3], "ADC resolution");
    }
    if (fields.size() > 4) {
        signal.adc_zero = reader.integer(fields[4], "ADC zero");
    }
    // Set only now because the ADC zero stands after the gain in the line. Gain "200" with ADC
    // zero 1024 gives a baseline of 1024; "200(0)" keeps 0.
    signal.baseline = baseline.value_or(signal.adc_zero);
    signal.initial_value = fields.size() > 5 ? reader.integer(fields[5], "initial value") : signal.adc_zero;
    if (fields.size() > 6) {
        signal.checksum = reader.integer(fields[6], "checksum");
    }
    if (fields.size() > 7) {
        reader.integer(fields[7], "block size");
    }
    if (fields.size() > 8) {
        // Spaces and all, up to the line's end.
        const std::string_view description =
            line.substr(static_cast<std::size_t>(fields[8].data() - line.data()));
        signal.description = std::string(description.substr(0, description.find_last_not_of(" \t\r") + 1));
    }
    return signal;
}

} // namespace

namespace {

// The header whose lines `next_line` gives, one at a time, without their
// line breaks; none at the end.
template <typename Next_line> Mit_header parse_lines(const Next_line& next_line, const std::string& path)
{
    Header_reader reader{path};
    Mit_header header;
    bool record_line_read = false;
    Lines_named named;
    while (const std::optional<std::string_view> next = next_line()) {
        // Blank lines and comments count too, so that messages give the line's place in the file.
        ++reader.line;
        std::string_view line = *next;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> fields = fields_of(line);
        // The order matters: fields[0] may be looked at only once there is a field.
        if (fields.empty() || fields[0][0] == '#') {
            continue; // blank lines and comments
        }
        if (!record_line_read) {
            named = read_record_line(reader, fields, header);
            record_line_read = true;
        } else if (header.segments.size() < named.segments) {
            header.segments.push_back(read_segment_line(reader, fields));
        } else if (header.signals.size() < named.signals) {
            header.signals.push_back(read_signal_line(reader, line, fields));
        } else {
            // Stopping here also leaves the lines beyond unread, as `next_line` is not called
            // again.
            break; // the lines after the signals' are not the reader's business
        }
    }
    if (!record_line_read) {
        throw Import_error(path + ": no record line");
    }
    // Lines that are absent have no number to report, so these errors name the path alone.
    if (header.signals.size() < named.signals) {
        throw Import_error(path + ": names " + std::to_string(named.signals) + " signals but describes " +
                           std::to_string(header.signals.size()));
    }
    if (header.segments.size() < named.segments) {
        throw Import_error(path + ": names " + std::to_string(named.segments) + " segments but lists " +
                           std::to_string(header.segments.size()));
    }
    return header;
}

} // namespace

Mit_header parse_mit_header(std::string_view text, const std::string& path)
{
    // Kept between calls of the lambda, as the start of the next line. After a final line break it
    // equals the text's size, so "a\nb\n" gives two lines and no empty third.
    std::size_t start = 0;
    return parse_lines(
        [&]() -> std::optional<std::string_view> {
            if (start >= text.size()) {
                return std::nullopt;
            }
            const std::size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view line = text.substr(start, end - start);
            start = end + 1;
            return line;
        },
        path);
}

namespace {

Mit_header read_header_file(Input_file file, const std::string& path)
{
    Text_lines lines = text_lines(std::move(file), path, longest_header_line);
    // A line's view need only last until the next call: what the header keeps of names, units and
    // descriptions is copied into its own strings.
    return parse_lines([&] { return next_line(lines); }, path);
}

} // namespace

Mit_header read_mit_header(const std::string& path)
{
    return read_header_file(open_input_file(path), path);
}

Mit_header read_record_header(const std::string& folder, const std::string& path)
{
    return read_header_file(open_record_file(folder, path), path);
}
