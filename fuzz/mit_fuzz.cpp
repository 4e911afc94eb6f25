// beat-amplitude-import's MIT header (of signals, or of the segments of a
// multi-segment record and their layout) and annotation readers on any bytes: the
// first byte chooses the reader (even: header, odd: annotations). A reader
// either refuses the bytes with one line naming the file, or reads them into
// fields that, written out again, it reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "beat_codes.h"
#include "messages.h"
#include "mit_annotations.h"
#include "mit_header.h"
#include "mit_writer.h"

namespace {

// Ends the process by abort, which libFuzzer takes as a crash and saves the input for; unlike
// assert, it still works in a build with NDEBUG.
void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

void check_message(const Import_error& error, const std::string& path)
{
    const std::string message = error.what();
    // rfind with start 0 can match only at the front, so this tests for the prefix "path:".
    check(message.rfind(path + ":", 0) == 0 && message.find('\n') == std::string::npos);
}

// The header's fields in a header's words, every field spelled out.
std::string header_text(const Mit_header& header)
{
    // The segment count is written only where there are segments: two segments and no signals
    // begin the text with "r/2 0 ".
    const std::string segments = header.segments.empty() ? "" : "/" + std::to_string(header.segments.size());
    std::string text =
        "r" + segments + " " + std::to_string(header.signals.size()) + " " + number_text(header.frequency);
    if (header.frame_count.has_value()) {
        text += " " + std::to_string(*header.frame_count);
    }
    text += "\n";
    for (const Mit_segment& segment : header.segments) {
        text += segment.name + " " + std::to_string(segment.frame_count) + "\n";
    }
    for (const Mit_signal_line& signal : header.signals) {
        // The 12 here and the 0 after the checksum are fixed text, taken from no field, and same()
        // compares nothing for them.
        text += signal.file_name + " " + std::to_string(signal.format) + "x" +
                std::to_string(signal.samples_per_frame) + ":" + std::to_string(signal.skew) + "+" +
                std::to_string(signal.byte_offset) + " " + number_text(signal.gain) + "(" +
                std::to_string(signal.baseline) + ")/mV 12 " + std::to_string(signal.adc_zero) + " " +
                std::to_string(signal.initial_value);
        // A missing checksum is left out, not written as 0, since same() tells an empty optional
        // from one that holds 0.
        if (signal.checksum.has_value()) {
            text += " " + std::to_string(*signal.checksum) + " 0";
        }
        if (!signal.description.empty()) {
            text += " " + signal.description;
        }
        text += "\n";
    }
    return text;
}

bool same_bits(double a, double b)
{
    // Bit patterns are compared because == would take 0.0 and -0.0 as equal and a NaN as different
    // from itself.
    std::uint64_t a_bits = 0;
    std::uint64_t b_bits = 0;
    std::memcpy(&a_bits, &a, sizeof a_bits);
    std::memcpy(&b_bits, &b, sizeof b_bits);
    return a_bits == b_bits;
}

// A field added to Mit_signal_line has to be added here and in header_text, or the round trip
// won't notice when it is lost.
bool same(const Mit_signal_line& a, const Mit_signal_line& b)
{
    return a.file_name == b.file_name && a.format == b.format && a.samples_per_frame == b.samples_per_frame &&
           a.skew == b.skew && a.byte_offset == b.byte_offset && same_bits(a.gain, b.gain) &&
           a.baseline == b.baseline && a.adc_zero == b.adc_zero && a.initial_value == b.initial_value &&
           a.checksum == b.checksum && a.description == b.description;
}

void fuzz_header(std::string_view text)
{
    const std::string path = "fuzz.hea";
    Mit_header header;
    try {
        header = parse_mit_header(text, path);
    } catch (const Import_error& error) {
        check_message(error, path);
        return;
    }
    // A NaN frequency fails here too, as it compares false with 0.
    check(header.frequency > 0 && (!header.frame_count.has_value() || *header.frame_count > 0));
    // This second parse is outside the try: a refusal of the rewritten text escapes uncaught and
    // ends the run as a failure.
    const Mit_header again = parse_mit_header(header_text(header), path);
    // The sizes are compared before the loops below, which index both headers by the first one's
    // counts. A header may hold segments or signals, not both.
    check(same_bits(again.frequency, header.frequency) && again.frame_count == header.frame_count &&
          again.signals.size() == header.signals.size() && again.segments.size() == header.segments.size() &&
          (header.segments.empty() || header.signals.empty()));
    for (std::size_t i = 0; i < header.segments.size(); ++i) {
        check(again.segments[i].name == header.segments[i].name &&
              again.segments[i].frame_count == header.segments[i].frame_count);
    }
    for (std::size_t i = 0; i < header.signals.size(); ++i) {
        check(same(again.signals[i], header.signals[i]));
    }
}

// The MIT code whose label is `label`, or 0.
int code_of(const char* label)
{
    for (int code = 1; code < 64; ++code) {
        // This compares pointers, not letters: it finds a label only if it is the very string
        // mit_beat_label returns, as with the table's "V", which gives 5.
        if (mit_beat_label(code) == label) {
            return code;
        }
    }
    return 0;
}

void fuzz_annotations(std::string_view bytes)
{
    const std::string path = "fuzz.atr";
    Mit_annotations annotations;
    try {
        annotations = parse_mit_annotations(bytes, path);
    } catch (const Import_error& error) {
        check_message(error, path);
        return;
    }
    // The count may exceed the beats, since annotations that are no beats count as well.
    check(annotations.beats.size() <= annotations.count);
    std::vector<Mit_annotation> written;
    for (std::size_t i = 0; i < annotations.beats.size(); ++i) {
        const Record_beat& beat = annotations.beats[i];
        const int code = code_of(beat.label);
        // Beats may share a sample but not go back. Their time must equal the sample number even
        // where a tick rate is given, and the subtype must fit a signed byte.
        check(beat.sample >= 0 && beat.time == beat.sample &&
              (i == 0 || annotations.beats[i - 1].sample <= beat.sample) && code != 0 &&
              beat.subtype >= -128 && beat.subtype <= 127);
        written.push_back({beat.sample, code, beat.subtype});
    }
    std::vector<std::string> notes;
    // The tick rate has no place in a beat, so it travels as a note; without one, the second
    // reading should find no rate either.
    if (annotations.ticks_per_second.has_value()) {
        notes.push_back("## time resolution: " + number_text(*annotations.ticks_per_second));
    }
    const Mit_annotations again = parse_mit_annotations(mit_annotation_bytes(written, notes), path);
    // Only beats and the note were written, so three beats with a tick rate must read back as a
    // count of 4 with 3 beats.
    check(again.count == annotations.beats.size() + notes.size() &&
          again.beats.size() == annotations.beats.size() &&
          again.ticks_per_second == annotations.ticks_per_second);
    for (std::size_t i = 0; i < again.beats.size(); ++i) {
        const Record_beat& a = again.beats[i];
        const Record_beat& b = annotations.beats[i];
        check(a.sample == b.sample && a.label == b.label && a.subtype == b.subtype);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An empty input has no first byte to choose a reader by; one byte alone is enough and hands
    // its reader empty input.
    if (size == 0) {
        return 0;
    }
    // Copied to a buffer of exactly the input's size, so that a read past the
    // end is caught.
    const std::vector<char> bytes(data + 1, data + size);
    const std::string_view input(bytes.data(), bytes.size());
    if (data[0] % 2 == 0) {
        fuzz_header(input);
    } else {
        fuzz_annotations(input);
    }
    return 0;
}
