/*
 * Text with no special character goes out in one append, and empty text adds nothing; a"b becomes
 * "a""b".
 */
#include "csv_field.h"

void append_csv_field(std::string& out, std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        out += text;
        return;
    }
    out += '"';
    for (const char c : text) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}
