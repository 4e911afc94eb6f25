#include "mit_annotations.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "beat_codes.h"
#include "messages.h"
#include "record.h"
#include "sign_extend.h"

namespace {

// The codes of the entries that are not annotations but change the time or
// the fields of the annotation before them.
constexpr unsigned largest_annotation_code = 49;
constexpr unsigned skip = 59; // the next two words hold a 32-bit time step
constexpr unsigned num = 60;  // the field is the annotation's number
constexpr unsigned sub = 61;  // the field is the annotation's subtype
constexpr unsigned chn = 62;  // the field is the annotation's channel
constexpr unsigned aux = 63;  // the field is the length of the bytes that follow
constexpr unsigned note = 22;

constexpr std::string_view resolution_note = "## time resolution";

// The ticks per second of the rest of a time-resolution note, ": 1000".
std::optional<double> resolution_of(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(": ");
    const std::size_t end = text.find_last_not_of(' ') + 1;
    double ticks = 0;
    if (start == std::string_view::npos) {
        return std::nullopt;
    }
    const auto [ptr, error] = std::from_chars(text.data() + start, text.data() + end, ticks);
    if (error != std::errc() || ptr != text.data() + end || !std::isfinite(ticks) || ticks <= 0) {
        return std::nullopt;
    }
    return ticks;
}

struct Annotation_reader {
    std::string_view bytes;
    const std::string& path;
    std::size_t at = 0;

    [[noreturn]] void fail(const std::string& reason) const
    {
        throw Import_error(path + ": " + reason + " at byte " + std::to_string(at));
    }

    bool at_end() const
    {
        return at >= bytes.size();
    }

    unsigned word()
    {
        if (bytes.size() - at < 2) {
            fail("ends inside a word");
        }
        const auto low = static_cast<unsigned char>(bytes[at]);
        const auto high = static_cast<unsigned char>(bytes[at + 1]);
        at += 2;
        return static_cast<unsigned>(low | high << 8U);
    }
};

// Whether `bytes` are all text: an annotation file holds NUL bytes, in its
// end mark at least, and a text file (a header, a beat list) holds none, nor
// other control bytes but line breaks and tabs.
bool is_text(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte >= 0x20U && byte != 0x7fU) || (byte >= '\t' && byte <= '\r');
    });
}

} // namespace

Mit_annotations parse_mit_annotations(std::string_view bytes, const std::string& path)
{
    if (!bytes.empty() && is_text(bytes)) {
        throw Import_error(path + ": not an annotation file: it holds only text");
    }
    Annotation_reader reader{bytes, path};
    Mit_annotations annotations;
    long long time = 0;
    unsigned last_code = 0; // of the last annotation, whose fields the entries after it set
    while (!reader.at_end()) {
        const std::size_t start = reader.at;
        const unsigned word = reader.word();
        if (word == 0) {
            break; // the end mark
        }
        const unsigned code = word >> 10U;
        const unsigned field = word & 0x3ffU;
        if (code <= largest_annotation_code) {
            time += field;
            const char* const label = mit_beat_label(static_cast<int>(code));
            // The block of definitions at a file's start ends with a SKIP of
            // -1 and an entry of +1: only an annotation placed before the
            // start is out of place, and only a beat there is an error.
            if (time < 0 && label != nullptr) {
                reader.at = start;
                reader.fail("beat before the record's start");
            }
            last_code = time < 0 ? 0 : code; // left out, with the entries that follow it
            if (time >= 0) {
                ++annotations.count;
                if (label != nullptr) {
                    annotations.beats.push_back({time, time, label, 0});
                }
            }
        } else if (code == skip) {
            if (bytes.size() - reader.at < 4) {
                reader.at = start;
                reader.fail("ends inside a SKIP entry");
            }
            const std::uint32_t high = reader.word();
            const std::uint32_t low = reader.word();
            time += sign_extend(high << 16U | low, 32);
        } else if (code == sub) {
            // Code 0 stands before any annotation, and is no beat's.
            if (mit_beat_label(static_cast<int>(last_code)) != nullptr) {
                annotations.beats.back().subtype = sign_extend(field, 8);
            }
        } else if (code == aux) {
            const std::size_t length = field + (field & 1U); // padded to a whole word
            if (bytes.size() - reader.at < length) {
                reader.at = start;
                reader.fail("ends inside an AUX entry");
            }
            // A NOTE at the start that gives a time resolution says that the
            // times count its ticks, not frames.
            const std::string_view text = bytes.substr(reader.at, field);
            if (last_code == note && time == 0 && text.rfind(resolution_note, 0) == 0) {
                annotations.ticks_per_second = resolution_of(text.substr(resolution_note.size()));
                if (!annotations.ticks_per_second.has_value()) {
                    reader.at = start;
                    reader.fail("bad time resolution " + quoted(text));
                }
            }
            reader.at += length;
        } else if (code != num && code != chn) {
            reader.at = start;
            reader.fail("undefined annotation code " + std::to_string(code));
        }
    }
    // A file in WFDB's order is sorted already; stable_sort would take a
    // buffer the size of the beats.
    const auto earlier = [](const Record_beat& a, const Record_beat& b) { return a.sample < b.sample; };
    if (!std::is_sorted(annotations.beats.begin(), annotations.beats.end(), earlier)) {
        std::stable_sort(annotations.beats.begin(), annotations.beats.end(), earlier);
    }
    return annotations;
}
