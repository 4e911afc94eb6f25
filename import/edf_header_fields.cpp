/*
 * Looks for the first damaged field by walking two tables, header_fields and then signal_fields,
 * with a byte position that moves on by each field's size. form_fault judges one field's raw bytes
 * against its Form and gives an empty string where they pass. The signal part can only be walked
 * after the header record, whose last field tells how many signals it describes. A header that
 * ends early is checked only as far as its whole fields go.
 */
#include "edf_header_fields.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "messages.h"

namespace {

enum class Form { text, date, time, whole_number, number };

struct Field {
    const char* name;
    std::size_t size;
    Form form;
};

// The header record's fields, in order, and those of each signal, which
// stand field by field for all signals at once.
constexpr Field header_fields[] = {
    {"version", 8, Form::text},
    {"patient", 80, Form::text},
    {"recording", 80, Form::text},
    {"start date", 8, Form::date},
    {"start time", 8, Form::time},
    {"header size", 8, Form::whole_number},
    {"reserved field", 44, Form::text},
    {"number of data records", 8, Form::whole_number},
    {"data record duration", 8, Form::number},
    {"number of signals", 4, Form::whole_number},
};
constexpr Field signal_fields[] = {
    {"label", 16, Form::text},
    {"transducer", 80, Form::text},
    {"physical dimension", 8, Form::text},
    {"physical minimum", 8, Form::number},
    {"physical maximum", 8, Form::number},
    {"digital minimum", 8, Form::whole_number},
    {"digital maximum", 8, Form::whole_number},
    {"prefiltering", 80, Form::text},
    {"samples per data record", 8, Form::whole_number},
    {"reserved field", 32, Form::text},
};
// The sizes in each table add up to 256, so a changed size would shift every field after it.
constexpr std::size_t header_record_size = 256;
constexpr std::size_t signal_record_size = 256;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The field's text without the spaces that pad it.
std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    // Without this, substr would throw for a field that is all spaces.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "dd.mm.yy" or "hh.mm.ss": digits, with dots between their pairs.
bool is_dotted(std::string_view text)
{
    // Reads eight characters unchecked, so the text must be that long, as date and time fields
    // are. Only the shape counts: "99.99.99" passes, "01/01/00" fails at its third character.
    for (std::size_t i = 0; i < 8; ++i) {
        if ((i == 2 || i == 5) ? text[i] != '.' : !is_digit(text[i])) {
            return false;
        }
    }
    return true;
}

bool is_whole_number(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        text.remove_prefix(1);
    }
    // A blank field or a lone sign must be refused here, as all_of is true of an empty text.
    return !text.empty() && std::all_of(text.begin(), text.end(), is_digit);
}

// A decimal number: a sign, digits with one point among them, and perhaps
// an exponent.
bool is_number(std::string_view text)
{
    // strtod needs a NUL after the text, which a view into the header lacks.
    const std::string kept(trimmed(text));
    // strtod itself would take hexadecimal.
    if (kept.empty() || kept.find_first_of(" \t") != std::string::npos ||
        kept.find("0x") != std::string::npos || kept.find("0X") != std::string::npos) {
        return false;
    }
    char* end = nullptr;
    (void)std::strtod(kept.c_str(), &end);
    // strtod must have used the whole text, so "12abc" fails; the digit test refuses "inf" and
    // "nan", which it also reads.
    return end == kept.c_str() + kept.size() && std::any_of(kept.begin(), kept.end(), is_digit);
}

std::string form_fault(const Field& field, std::string_view text, const std::string& named)
{
    // Comes before the form checks, so that a message only quotes printable text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 32 || c > 126) {
            return "its " + named + " holds a byte that is not printable ASCII";
        }
    }
    const std::string shown = quoted(trimmed(text));
    switch (field.form) {
    case Form::date:
        return is_dotted(text) ? "" : "its " + named + " " + shown + " is not dd.mm.yy";
    case Form::time:
        return is_dotted(text) ? "" : "its " + named + " " + shown + " is not hh.mm.ss";
    case Form::whole_number:
        return is_whole_number(text) ? "" : "its " + named + " " + shown + " is not a whole number";
    case Form::number:
        return is_number(text) ? "" : "its " + named + " " + shown + " is not a number";
    case Form::text:
        break;
    }
    return {};
}

} // namespace

std::string edf_header_fault(const Input_file& file, const std::string& path)
{
    std::string header(std::min<std::uint64_t>(file.size, header_record_size), '\0');
    read_at(file, header.data(), header.size(), 0, path);
    if (header.size() < header_record_size) {
        return {};
    }
    std::size_t at = 0;
    for (const Field& field : header_fields) {
        std::string_view text(header.data() + at, field.size);
        // BDF marks its version with a first byte of 255.
        if (at == 0 && static_cast<unsigned char>(text[0]) == 255) {
            // The version's other seven bytes are still checked.
            text.remove_prefix(1);
        }
        if (std::string fault = form_fault(field, text, field.name); !fault.empty()) {
            return fault;
        }
        at += field.size;
    }
    const std::size_t signals =
        std::strtoul(std::string(trimmed({header.data() + 252, 4})).c_str(), nullptr, 10);
    const std::uint64_t wanted = header_record_size + std::uint64_t{signals} * signal_record_size;
    std::string fields(
        static_cast<std::size_t>(std::min<std::uint64_t>(file.size, wanted) - header_record_size), '\0');
    read_at(file, fields.data(), fields.size(), header_record_size, path);
    at = 0;
    for (const Field& field : signal_fields) {
        // The position runs on through all signals before the next field: with 2 signals, labels
        // take bytes 0 to 31 and transducers begin at 32.
        for (std::size_t s = 0; s < signals; ++s, at += field.size) {
            // The file ends inside this field, and all before it passed.
            if (at + field.size > fields.size()) {
                return {};
            }
            const std::string named = std::string(field.name) + " of signal " + std::to_string(s + 1);
            if (std::string fault = form_fault(field, {fields.data() + at, field.size}, named);
                !fault.empty()) {
                return fault;
            }
        }
    }
    return {};
}
