// Writes a PhysioNet-style database folder of synthetic records, with its
// RECORDS file: COUNT two-signal format-212 MIT records at 360 per second for
// the batch's archive benchmark, or, with --mixed, the tests' archive of
// records of several kinds (see `usage`).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <edflib.h>

#include "synthetic_mit.h"

namespace {

constexpr const char usage[] =
    "usage: make-archive DIR COUNT SECONDS\n"
    "       make-archive --mixed DIR\n"
    "Writes DIR/RECORDS and the records it names: COUNT two-signal MIT records\n"
    "(format 212, 360 per second) of SECONDS each, r1 to rCOUNT; or, with --mixed:\n"
    "  100, 101     formats 212 and 16\n"
    "  rec 7        rec 7.hea and rec 7.atr, with the signal file rec_7.dat\n"
    "  slow         at 500 per second\n"
    "  damaged      a signal file cut short\n"
    "  quiet        annotations, but no beat among them\n"
    "  sub/200      a record in a folder below\n"
    "  holter.edf   an EDF+ file at 360 per second with beats 'N' and 'V'\n";

constexpr int rate = 360;

// Makes missing parent folders too, and a folder that is already there is no error, so a second
// run can write into it.
void make_folder(const std::string& dir)
{
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    if (error) {
        throw std::runtime_error(dir + ": " + error.message());
    }
}

// Two signals of whole seconds in EDF+ data records of one second, with a
// beat annotation at each beat.
void write_edf(const std::string& path, long long frames)
{
    std::uint64_t random = 7;
    const std::vector<Mit_annotation> beats = synthetic_beats(rate, frames, random);
    const std::vector<std::vector<int>> signals = synthetic_signals(beats, rate, 0, frames, random);
    const int handle = edfopen_file_writeonly(path.c_str(), EDFLIB_FILETYPE_EDFPLUS, 2);
    if (handle < 0) {
        throw std::runtime_error(path + ": EDFlib cannot write it");
    }
    // Once a call fails, the && chains skip the EDFlib calls that follow, yet control still
    // reaches the close at the end.
    bool written = true;
    for (int s = 0; s < 2; ++s) {
        // 5 uV a unit, as the MIT records' 200 a millivolt.
        written = written && edf_set_samplefrequency(handle, s, rate) == 0 &&
                  edf_set_digital_maximum(handle, s, 2047) == 0 &&
                  edf_set_digital_minimum(handle, s, -2048) == 0 &&
                  edf_set_physical_maximum(handle, s, 10235) == 0 &&
                  edf_set_physical_minimum(handle, s, -10240) == 0 &&
                  edf_set_physical_dimension(handle, s, "uV") == 0 &&
                  edf_set_label(handle, s, s == 0 ? "ECG I" : "ECG II") == 0;
    }
    // The room for annotations is these signals times the data records: a file of 20 one-second
    // records has room for 80 beats.
    written = written && edf_set_number_of_annotation_signals(handle, 4) == 0;
    // Each pass fills one data record, the first signal's second and then the other's, the order
    // in which EDFlib expects them. Frames short of a whole second at the end are not written.
    for (long long start = 0; written && start + rate <= frames; start += rate) {
        for (const std::vector<int>& signal : signals) {
            // A copy, because EDFlib takes a pointer to non-const samples.
            std::vector<int> second(signal.begin() + start, signal.begin() + start + rate);
            written = written && edfwrite_digital_samples(handle, second.data()) == 0;
        }
    }
    // Multiplying before dividing keeps the fraction of a second: sample 540 at 360 per second
    // gives 15000, which is 1.5 s. The -1 says that the beat has no duration.
    for (const Mit_annotation& beat : beats) {
        // Onsets in units of 100 microseconds.
        written = written && edfwrite_annotation_latin1(handle, beat.sample * 10000 / rate, -1,
                                                        beat.code == 5 ? "V" : "N") == 0;
    }
    // The close comes first in the condition so that the handle is released even when an earlier
    // call failed.
    if (edfclose_file(handle) != 0 || !written) {
        throw std::runtime_error(path + ": EDFlib cannot write it");
    }
}

void write_mixed(const std::string& dir)
{
    // This makes `dir` as well, as the parent of the folder below it.
    make_folder(dir + "/sub");
    write_synthetic_mit(dir, {"100", "100.dat", 212, rate, 20LL * rate});
    write_synthetic_mit(dir, {"101", "101.dat", 16, rate, 25LL * rate, true, 2});
    write_synthetic_mit(dir, {"rec 7", "rec_7.dat", 212, rate, 15LL * rate, true, 3});
    write_synthetic_mit(dir, {"slow", "slow.dat", 16, 500, 20LL * 500, true, 4});
    const std::uintmax_t size =
        write_synthetic_mit(dir, {"damaged", "damaged.dat", 212, rate, 20LL * rate, true, 5});
    // The cut comes after the whole record is written, so only the signal file shrinks and nothing
    // else is adjusted to its new length.
    std::filesystem::resize_file(dir + "/damaged.dat", size / 2);
    write_synthetic_mit(dir, {"quiet", "quiet.dat", 212, rate, 20LL * rate, false, 6});
    write_synthetic_mit(dir + "/sub", {"200", "200.dat", 212, rate, 10LL * rate, true, 8});
    write_edf(dir + "/holter.edf", 20LL * rate);
    // Written last, so a failure in any record leaves no new list behind. Entries are relative to
    // `dir`; MIT records go by name without an extension, the EDF+ file by its full file name.
    write_whole(dir + "/RECORDS", "100\n101\nrec 7\nslow\ndamaged\nquiet\nsub/200\nholter.edf\n");
}

void write_many(const std::string& dir, int count, long long seconds)
{
    make_folder(dir);
    std::string records;
    for (int i = 1; i <= count; ++i) {
        const std::string name = "r" + std::to_string(i);
        // The record's index is passed on as the last value, so it differs from one record to the
        // next and is the same for r1 in every run.
        write_synthetic_mit(
            dir, {name, name + ".dat", 212, rate, seconds * rate, true, static_cast<std::uint64_t>(i)});
        records += name + "\n";
    }
    write_whole(dir + "/RECORDS", records);
}

// A whole number from 1 to `most`, or 0.
long long count_of(const char* text, long long most)
{
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise spoil a good number.
    errno = 0;
    const long long value = std::strtoll(text, &end, 10);
    // Rejects text without digits (end has not moved), text with something after the number, such
    // as "12x", and numbers that overflow or fall outside the range. 0 can mean failure because it
    // is never a valid count.
    return end != text && *end == '\0' && errno == 0 && value >= 1 && value <= most ? value : 0;
}

} // namespace

// Exits with 0 when the archive is written, 1 when writing it failed, and 2 with the usage text
// when the arguments make no sense.
int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::strcmp(argv[1], "--mixed") == 0) {
            write_mixed(argv[2]);
            return 0;
        }
        // A first argument with a dash is not taken as a folder, so a misspelt option leads to the
        // usage text and not to a folder of that name.
        if (argc == 4 && argv[1][0] != '-') {
            const long long count = count_of(argv[2], 100000);
            // At most a week: 604800 seconds, or 217728000 frames a record at 360 per second.
            const long long seconds = count_of(argv[3], 7LL * 86400);
            if (count != 0 && seconds != 0) {
                // The cast loses nothing, as count_of has held the count to 100000.
                write_many(argv[1], static_cast<int>(count), seconds);
                return 0;
            }
        }
    } catch (const std::exception& error) {
        static_cast<void>(std::fprintf(stderr, "make-archive: %s\n", error.what()));
        return 1;
    }
    static_cast<void>(std::fputs(usage, stderr));
    return 2;
}
