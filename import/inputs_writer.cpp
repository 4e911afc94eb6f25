#include "inputs_writer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"
#include "parse_number.h"
#include "system_calls.h"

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
    std::vector<Slot> slots = std::vector<Slot>(1U << 16U);
};

const Text_cache::Slot& line_of(Text_cache& cache, float value)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Text_cache::Slot& slot = cache.slots[(bits * 0x9e3779b1U) >> 16U];
    if (slot.size == 0 || slot.bits != bits) {
        char text[sample_text_size + 1];
        const std::size_t size = sample_text(value, text);
        text[size] = '\n';
        slot.bits = bits;
        slot.size = static_cast<std::uint32_t>(size + 1);
        std::memcpy(slot.text, text, std::min(size + 1, sample_text_size));
    }
    return slot;
}

// A file written under a temporary name beside `name`, removed when it goes
// unless it was put in place.
struct Output_file {
    std::string name;
    std::string temporary;
    File_descriptor descriptor{-1};
    Output_file(const std::string& prefix, const char* base);
    Output_file(const Output_file&) = delete;
    Output_file& operator=(const Output_file&) = delete;
    ~Output_file()
    {
        ::unlink(temporary.c_str());
    }
    void write(std::string_view bytes) const
    {
        if (!write_all(descriptor.fd, bytes)) {
            throw Import_error(errno_message(name));
        }
    }
    void close()
    {
        if (!close_now(descriptor)) {
            throw Import_error(errno_message(name));
        }
    }
};

Output_file::Output_file(const std::string& prefix, const char* base)
    : name(prefix + base), temporary(prefix + "." + base + ".XXXXXX")
{
    descriptor.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor.fd < 0) {
        throw Import_error(errno_message(name));
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(descriptor.fd, 0666 & ~mask) != 0) {
        throw Import_error(errno_message(name));
    }
}

constexpr std::size_t buffer_size = 1U << 20U;

void write_signal(Output_file& file, const std::vector<float>& samples)
{
    Text_cache cache;
    std::vector<char> buffer(buffer_size + sample_text_size);
    char* at = buffer.data();
    for (const float value : samples) {
        const Text_cache::Slot& slot = line_of(cache, value);
        std::memcpy(at, slot.text, sample_text_size);
        at += slot.size;
        if (at >= buffer.data() + buffer_size) {
            file.write({buffer.data(), static_cast<std::size_t>(at - buffer.data())});
            at = buffer.data();
        }
    }
    file.write({buffer.data(), static_cast<std::size_t>(at - buffer.data())});
    file.close();
}

template <typename... Format> void append_number(std::string& text, const Format&... value_and_format)
{
    char number[64];
    text.append(number, std::to_chars(number, number + sizeof number, value_and_format...).ptr);
}

void write_beats(Output_file& file, const Record& record)
{
    std::string text;
    std::size_t number = 0;
    for (const Beat& beat : record.beats) {
        append_number(text, ++number);
        text += ' ';
        text += beat.label;
        text += ' ';
        append_number(text, beat.subtype);
        text += ' ';
        append_number(text, static_cast<double>(beat.time) / record.ticks_per_second,
                      std::chars_format::fixed, 3);
        text += ' ';
        append_number(text, beat.sample);
        text += '\n';
        if (text.size() >= buffer_size) {
            file.write(text);
            text.clear();
        }
    }
    file.write(text);
    file.close();
}

// How a file was put in place, so that it can be taken back.
enum class Placed { exchanged, created, replaced };

Placed put_in_place(const Output_file& file)
{
    // Exchanged, the old file stays under the temporary name until both new
    // ones are in place.
    if (::renameat2(AT_FDCWD, file.temporary.c_str(), AT_FDCWD, file.name.c_str(), RENAME_EXCHANGE) == 0) {
        return Placed::exchanged;
    }
    const bool no_old_file = errno == ENOENT;
    if (no_old_file || errno == EINVAL) { // EINVAL: the file system cannot exchange
        if (::rename(file.temporary.c_str(), file.name.c_str()) == 0) {
            return no_old_file ? Placed::created : Placed::replaced;
        }
    }
    throw Import_error(errno_message(file.name));
}

// Where taking back fails too, the error already on its way is all there is
// to say.
void take_back(const Output_file& file, Placed placed)
{
    if (placed == Placed::exchanged) {
        (void)::renameat2(AT_FDCWD, file.temporary.c_str(), AT_FDCWD, file.name.c_str(), RENAME_EXCHANGE);
    } else if (placed == Placed::created) {
        (void)::rename(file.name.c_str(), file.temporary.c_str());
    }
}

// A folder in the way of a file would be exchanged with it; it is an error.
void check_not_folder(const std::string& name)
{
    struct stat status {};
    if (::lstat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        throw Import_error(errno_message(name));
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
    // those take a digit or two more.
    for (int precision = 8; precision <= 9 && !reads_back(text, end, value); ++precision) {
        end = std::to_chars(text, room, value, std::chars_format::general, precision).ptr;
    }
    return static_cast<std::size_t>(end - text);
}

void write_inputs(const std::string& dir, const Record& record)
{
    if (!dir.empty()) {
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) {
            throw Import_error(dir + ": " + error.message());
        }
    }
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    Output_file signal(prefix, "100_extracted.dat");
    Output_file beats(prefix, "100.qrs");
    check_not_folder(signal.name);
    check_not_folder(beats.name);
    write_signal(signal, record.samples);
    write_beats(beats, record);
    const Placed signal_placed = put_in_place(signal);
    try {
        put_in_place(beats);
    } catch (const Import_error&) {
        take_back(signal, signal_placed);
        throw;
    }
}
