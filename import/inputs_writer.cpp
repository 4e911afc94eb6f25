#include "inputs_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "input_file.h"
#include "messages.h"
#include "output_file.h"
#include "parse_number.h"
#include "stop_cleanup.h"

namespace {

// Whether beat-amplitude, reading the text, gets `value` back.
bool reads_back(const char* first, const char* last, float value)
{
    const float kept = parse_sample(std::string_view(first, static_cast<std::size_t>(last - first)));
    std::uint32_t kept_bits = 0;
    std::uint32_t value_bits = 0;
    std::memcpy(&kept_bits, &kept, sizeof kept_bits);
    std::memcpy(&value_bits, &value, sizeof value_bits);
    return std::isnan(value) ? std::isnan(kept) : kept_bits == value_bits;
}

// The text of each sample value, made once: a record's samples take few
// distinct values (a 12-bit converter has 4096), so that nearly every line
// copies a text made before. Each slot holds a text and its line break.
struct Text_cache {
    struct Slot {
        std::uint32_t bits = 0;
        std::uint32_t size = 0; // of the text and its line break; 0: empty
        char text[sample_text_size] = {};
    };
    std::vector<Slot> slots; // 2^16 of them, from the first block of values
};

void make_line(Text_cache::Slot& slot, float value)
{
    char text[sample_text_size + 1];
    const std::size_t size = sample_text(value, text);
    text[size] = '\n';
    std::memcpy(&slot.bits, &value, sizeof slot.bits);
    slot.size = static_cast<std::uint32_t>(size + 1);
    std::memcpy(slot.text, text, std::min(size + 1, sample_text_size));
}

// The slot holding the line of `value`, made there on a miss, counted in
// `misses`.
const Text_cache::Slot& line_of(Text_cache::Slot* slots, float value, std::size_t& misses)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Text_cache::Slot& slot = slots[(bits * 0x9e3779b1U) >> 16U];
    if (slot.size == 0 || slot.bits != bits) {
        make_line(slot, value);
        ++misses;
    }
    return slot;
}

constexpr std::size_t buffer_size = 1U << 20U;

void write_signal(Output_file& file, const Record& record)
{
    Text_cache cache;
    // Where the blocks are codes, the line of each code, made at the first
    // block: a table as small as the format's codes, looked up without a
    // hash or a test.
    std::vector<Text_cache::Slot> code_lines;
    const std::vector<float>* code_lines_from = nullptr; // the table of code values they were made from
    std::vector<char> buffer(buffer_size + sample_text_size);
    char* at = buffer.data();
    // Copies the line of each of `count` samples, `line(i)`, into the
    // buffer, writing it out when full. The end of the text, the buffer and
    // the line's size are locals that the copies into the buffer cannot
    // change behind the compiler's back, so that they stay in registers.
    const auto copy_lines = [&](std::size_t count, const auto line) {
        char* end = at;
        char* const start = buffer.data();
        char* const full = start + buffer_size;
        for (std::size_t i = 0; i < count; ++i) {
            const Text_cache::Slot& slot = line(i);
            const std::size_t size = slot.size;
            std::memcpy(end, slot.text, sample_text_size);
            end += size;
            if (end >= full) {
                write_output(file, {start, static_cast<std::size_t>(end - start)});
                end = start;
            }
        }
        at = end;
    };
    // Blocks of values to write without the cache. Values that rarely
    // repeat (a resampled signal's) only miss it and its memory: when a
    // block finds less than half its lines there, the texts of the next
    // seven are made straight into the buffer, and then the cache is tried
    // again, as later values may repeat.
    int uncached_blocks = 0;
    const auto write_texts = [&](std::size_t count, const float* values) {
        char* end = at;
        char* const start = buffer.data();
        char* const full = start + buffer_size;
        for (std::size_t i = 0; i < count; ++i) {
            end += sample_text(values[i], end);
            *end++ = '\n';
            if (end >= full) {
                write_output(file, {start, static_cast<std::size_t>(end - start)});
                end = start;
            }
        }
        at = end;
    };
    const auto write_block = [&](const Sample_block& block) {
        if (block.values != nullptr) {
            const float* const values = block.values;
            if (uncached_blocks > 0) {
                write_texts(block.count, values);
                --uncached_blocks;
                return;
            }
            cache.slots.resize(std::size_t{1} << 16U);
            Text_cache::Slot* const slots = cache.slots.data();
            std::size_t misses = 0;
            copy_lines(block.count, [values, slots, &misses](std::size_t i) -> const Text_cache::Slot& {
                return line_of(slots, values[i], misses);
            });
            uncached_blocks = misses * 2 > block.count ? 7 : 0;
            return;
        }
        if (code_lines_from != block.code_values) {
            code_lines.resize(block.code_values->size());
            for (std::size_t code = 0; code < code_lines.size(); ++code) {
                make_line(code_lines[code], (*block.code_values)[code]);
            }
            code_lines_from = block.code_values;
        }
        const std::uint16_t* const codes = block.codes;
        const Text_cache::Slot* const lines = code_lines.data();
        copy_lines(block.count,
                   [codes, lines](std::size_t i) -> const Text_cache::Slot& { return lines[codes[i]]; });
    };
    if (record.stream_samples) {
        record.stream_samples(write_block);
    } else {
        write_block({record.samples.size(), record.samples.data()});
    }
    write_output(file, {buffer.data(), static_cast<std::size_t>(at - buffer.data())});
    close_output(file);
}

template <typename... Format> void append_number(std::string& text, const Format&... value_and_format)
{
    char number[64];
    const char* const end = std::to_chars(number, number + sizeof number, value_and_format...).ptr;
    text.append(number, static_cast<std::size_t>(end - number));
}

void append_seconds(std::string& text, double seconds)
{
    char number[seconds_text_size];
    text.append(number, seconds_text(seconds, number));
}

void write_beats(Output_file& file, const Record& record)
{
    std::string text;
    std::size_t number = 0;
    for (const Record_beat& beat : record.beats) {
        append_beat_line(text, ++number, beat, record.ticks_per_second);
        if (text.size() >= buffer_size) {
            write_output(file, text);
            text.clear();
        }
    }
    write_output(file, text);
    close_output(file);
}

// A folder in the way of a file would be exchanged with it; it is an error.
// So is a file that the record itself was read from: `-a qrs` on record 100
// in its own folder, say.
void check_replaceable(const std::string& name)
{
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0) {
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        throw Import_error(errno_message(name));
    }
    if (is_import_input(status)) {
        throw Import_error(name + ": is one of the record's own files");
    }
}

// The folders made on the way to the output, in order, removed again, the
// last first, unless they are kept: a failed import leaves none behind.
struct Made_folders {
    std::vector<std::string> paths;
    Made_folders() = default;
    Made_folders(const Made_folders&) = delete;
    Made_folders& operator=(const Made_folders&) = delete;
    ~Made_folders()
    {
        const Stop_signals_blocked blocked;
        for (auto path = paths.rbegin(); path != paths.rend(); ++path) {
            (void)::rmdir(path->c_str());
            forget_on_stop(path->c_str());
        }
    }
    void keep()
    {
        for (const std::string& path : paths) {
            forget_on_stop(path.c_str());
        }
        paths.clear();
    }
};

// Makes `dir` and its missing parents.
void make_folders(const std::string& dir, Made_folders& made)
{
    // Each part's name stays where it is: the handler of a stop holds it.
    made.paths.reserve(static_cast<std::size_t>(std::count(dir.begin(), dir.end(), '/')) + 1);
    for (std::size_t end = dir.find_first_not_of('/'); end != std::string::npos && end <= dir.size();) {
        end = std::min(dir.find('/', end), dir.size());
        std::string part = dir.substr(0, end);
        const Stop_signals_blocked blocked;
        if (::mkdir(part.c_str(), 0777) == 0) {
            made.paths.push_back(std::move(part));
            remove_on_stop(made.paths.back().c_str(), true);
        } else if (errno != EEXIST) {
            throw Import_error(errno_message(dir));
        }
        end = dir.find_first_not_of('/', end);
    }
    struct stat status {};
    if (::stat(dir.c_str(), &status) != 0) {
        throw Import_error(errno_message(dir));
    }
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        throw Import_error(errno_message(dir));
    }
}

} // namespace

std::size_t sample_text(float value, char* text)
{
    char* const room = text + sample_text_size;
    char* end = std::to_chars(text, room, value).ptr;
    // The shortest text reads back as `value` in single precision. atof reads
    // it in double precision first, and for a few values (7.038531e-26) the
    // double lies on the midpoint to a neighbour, to which it then rounds:
    // those take a digit or two more. The text lies within the midpoints
    // around `value`, which are doubles, so that its double does too and can
    // only be on one of them, where the tie goes to the even one of `value`
    // and its neighbour: an even `value` reads back unchecked.
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    if ((bits & 1U) == 0) {
        return static_cast<std::size_t>(end - text);
    }
    for (int precision = 8; precision <= 9 && !reads_back(text, end, value); ++precision) {
        end = std::to_chars(text, room, value, std::chars_format::general, precision).ptr;
    }
    return static_cast<std::size_t>(end - text);
}

float sample_as_read(float value)
{
    char text[sample_text_size];
    return parse_sample(std::string_view(text, sample_text(value, text)));
}

void append_beat_line(std::string& text, std::size_t number, const Record_beat& beat, double ticks_per_second)
{
    append_number(text, number);
    text += ' ';
    text += beat.label;
    text += ' ';
    append_number(text, beat.subtype);
    text += ' ';
    append_seconds(text, static_cast<double>(beat.time) / ticks_per_second);
    text += ' ';
    append_number(text, beat.sample);
    text += '\n';
}

std::size_t seconds_text(double seconds, char* text)
{
    // Below 2^32 seconds, the product by 1000 is a double below 2^42, and
    // every half between two whole thousandths is one: rounding the product
    // cannot take it across a half, so that where it is not on one, it is on
    // the side of the exact thousandths. On one (a tie, or near one), for a
    // sign, or what is not a number, to_chars decides.
    const double thousandths = seconds * 1000;
    const double whole = std::floor(thousandths);
    const double fraction = thousandths - whole;
    if (std::signbit(seconds) || !(seconds < 0x1p32) || fraction == 0.5) {
        return static_cast<std::size_t>(
            std::to_chars(text, text + seconds_text_size, seconds, std::chars_format::fixed, 3).ptr - text);
    }
    const auto rounded = static_cast<std::uint64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    char* end = std::to_chars(text, text + seconds_text_size, rounded / 1000).ptr;
    const auto decimals = static_cast<unsigned>(rounded % 1000);
    *end++ = '.';
    *end++ = static_cast<char>('0' + decimals / 100);
    *end++ = static_cast<char>('0' + decimals / 10 % 10);
    *end++ = static_cast<char>('0' + decimals % 10);
    return static_cast<std::size_t>(end - text);
}

void write_inputs(const std::string& dir, const Record& record)
{
    Made_folders made;
    if (!dir.empty()) {
        make_folders(dir, made);
    }
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    check_replaceable(prefix + "100_extracted.dat");
    check_replaceable(prefix + "100.qrs");
    Output_file signal;
    Output_file beats;
    open_replacement(signal, prefix + "100_extracted.dat");
    open_replacement(beats, prefix + "100.qrs");
    write_signal(signal, record);
    write_beats(beats, record);
    put_in_place(signal, beats);
    made.keep();
}
