// Damaged records and wrong usage, each of which must fail whole and leave
// the output folder as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include <edflib.h>
#include <sys/stat.h>

#include "edf_writer.h"
#include "import_check.h"
#include "mit_writer.h"
#ifdef BEAT_AMPLITUDE_FLAC
#include "mit_flac_writer.h"
#endif
#include "program_run.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Every file and folder below `dir`, with the regular files' contents.
std::map<std::string, std::string> snapshot(const std::string& dir)
{
    // The entries are keyed by path, so comparing two snapshots shows a file or folder that was
    // added or removed as well as one whose contents changed, a temporary file left behind
    // included. Modes, owners and times are not recorded.
    std::map<std::string, std::string> entries;
    // The iterator lists a link to a folder but does not descend into it. This matters for
    // signals_in_a_link, whose link leads back to the folder being walked: it adds one entry and
    // no endless descent.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
        // Both questions follow links, so rec.dat linked to /etc/passwd is recorded with the
        // contents of that file, and a link to a folder as a folder. A FIFO must not reach
        // read_file: opening one that has no writer would block the test.
        entries[entry.path().string()] = entry.is_directory()      ? "<folder>"
                                         : entry.is_regular_file() ? read_file(entry.path().string())
                                                                   : "<not a regular file>";
    }
    return entries;
}

// Changes to the good records.
std::function<void(const std::string&)> replace(const std::string& name, const std::string& content)
{
    // The lambda copies `name` and `content`, though they are parameters by reference: the rows
    // pass temporaries that are gone once the table is built, long before a test calls the lambda.
    // The other makers of damage below capture by copy for the same reason.
    return [=](const std::string& dir) { write_file(dir + "/" + name, content); };
}

// Takes a file out of the laid-out records, so that the import meets a name that leads nowhere.
// remove_all also takes a folder with its contents, and does not complain where there is nothing
// of that name.
std::function<void(const std::string&)> remove(const std::string& name)
{
    return [=](const std::string& dir) { fs::remove_all(dir + "/" + name); };
}

// Shortens a file to its first `size` bytes. Format 212 packs two samples into three bytes, so
// cutting rec.dat to 3000 bytes leaves 3000 / 3 * 2 = 2000 samples, the number its row expects in
// the message. A size beyond the file's end would lengthen it with zero bytes instead.
std::function<void(const std::string&)> cut(const std::string& name, std::size_t size)
{
    return [=](const std::string& dir) { fs::resize_file(dir + "/" + name, size); };
}

// Writes `bytes` over as many bytes from `at` on, counted from 0, so that what follows keeps its
// place. The EDF header has fields of fixed width, so the rows pad a shorter value with blanks:
// "13      " fills the eight bytes of the number of data records at 236.
std::function<void(const std::string&)> overwrite(const std::string& name, std::size_t at,
                                                  const std::string& bytes)
{
    return [=](const std::string& dir) {
        std::string content = read_file(dir + "/" + name);
        // Replaces as many bytes as it puts in, which keeps the file's size unless `at` lies so
        // near the end that the new bytes run past it. An `at` beyond the end throws
        // std::out_of_range.
        content.replace(at, bytes.size(), bytes);
        write_file(dir + "/" + name, content);
    };
}

// Puts a folder where the import expects to read or write a file. Used for an input, rec.hea, as
// well as for the two outputs in out/.
std::function<void(const std::string&)> make_folder(const std::string& name)
{
    return [=](const std::string& dir) {
        fs::remove_all(dir + "/" + name);
        // The folder is given one of its own, so it is not empty: a plain rmdir could not clear it
        // away, and the snapshot shows whether its contents are still there after the import.
        fs::create_directories(dir + "/" + name + "/inside");
    };
}

// Puts a symbolic link in the place of a file. The target is stored as it is written, and a
// relative one is resolved from the folder that holds the link, not from the working folder.
std::function<void(const std::string&)> link(const std::string& name, const std::string& target)
{
    return [=](const std::string& dir) {
        // create_symlink fails where the name is already taken, so the laid-out file has to go
        // first.
        fs::remove(dir + "/" + name);
        fs::create_symlink(target, dir + "/" + name);
    };
}

// rec.dat moved to data.dat, and in its place a link to it, which goes up
// out of the folder and back into it, or not.
std::function<void(const std::string&)> signal_through_a_link(bool up_and_back)
{
    return [=](const std::string& dir) {
        fs::rename(dir + "/rec.dat", dir + "/data.dat");
        // For a folder /tmp/x this gives ../x, so the link reads ../x/data.dat: it ends at a file
        // inside the record's folder but passes through the folder above. Its row expects a
        // refusal all the same, so the path taken counts and not just where it ends. The folder's
        // path must not end in a slash, or filename() would be empty.
        const fs::path up = fs::path("..") / fs::path(dir).filename();
        fs::create_symlink(up_and_back ? up / "data.dat" : fs::path("data.dat"), dir + "/rec.dat");
    };
}

// The header's signal file in signals/, a link to `target` (the folder
// itself where empty).
std::function<void(const std::string&)> signals_in_a_link(const std::string& target)
{
    return [=](const std::string& dir) {
        // The signal file is named through signals/, so the link is a folder on the way and not
        // the last part of the path. No checksum is given in the header, and the samples are those
        // of the laid-out rec.dat.
        write_file(dir + "/rec.hea", "rec 1 360 4000\nsignals/rec.dat 212\n");
        // With "." the link leads to the folder it lies in, and with an empty target it holds that
        // folder's path as the test has it. Both reach the same rec.dat, so a refusal comes from
        // the link and not from the file behind it.
        fs::create_directory_symlink(target.empty() ? dir : target, dir + "/signals");
    };
}

// Puts a FIFO in the place of a file. Opening a FIFO for reading waits for a writer, and none
// comes here, so an import that opened it like a plain file would hang instead of failing with a
// message.
std::function<void(const std::string&)> make_fifo(const std::string& name)
{
    return [=](const std::string& dir) {
        fs::remove(dir + "/" + name);
        // ASSERT_EQ needs a function that returns void, which this lambda is. On failure it leaves
        // the lambda alone; the test that called it goes on to the import and its own checks.
        ASSERT_EQ(mkfifo((dir + "/" + name).c_str(), 0666), 0);
    };
}

// An EDF+ file written here field by field, so that its header can hold
// what EDFlib's writer would not: `records` data records of `duration`
// seconds (its header's text), each of one ECG sample and a time-keeping
// annotation, and a beat half a second in.
std::string edf_plus_bytes(long long records, const std::string& duration)
{
    // Header fields have a fixed width and are filled up with blanks. resize also cuts a longer
    // text without a word, so a number of records or a duration of more than eight characters
    // would be written wrong.
    const auto field = [](std::string text, std::size_t size) {
        text.resize(size, ' ');
        return text;
    };
    // The header holds one kind of field for both signals before it comes to the next kind: both
    // labels, then both transducers, and so on. Hence the values go in pairs, the ECG's first, and
    // not signal by signal.
    const auto fields = [&](const std::string& ecg, const std::string& annotations, std::size_t size) {
        return field(ecg, size) + field(annotations, size);
    };
    // The header record, whose widths add up to 256 bytes: 8 + 80 + 80 + 16 + 8 + 44 + 8 + 8 + 4.
    // The 16 are the start date 01.01.00 and the start time 00.00.00 without a gap. 768 is the
    // size of the whole header, 256 for this record and 256 for each of the two signals.
    std::string bytes = field("0", 8) + field("X X X X", 80) + field("Startdate 01-JAN-2000 X X X", 80) +
                        "01.01.0000.00.00" + field("768", 8) + field("EDF+C", 44) +
                        field(std::to_string(records), 8) + field(duration, 8) + field("2", 4);
    // The signals' fields, again 256 bytes for each: 16 + 80 + 8 + 8 + 8 + 8 + 8 + 80 + 8 + 32.
    // The counts "1" and "16" are samples of two bytes per data record, so a data record takes 2 +
    // 32 = 34 bytes. damaged_lists and the offsets in its rows rest on these numbers.
    bytes += fields("ECG", "EDF Annotations", 16) + fields("", "", 80) + fields("uV", "", 8) +
             fields("-8192", "-1", 8) + fields("8191", "1", 8) + fields("-32768", "-32768", 8) +
             fields("32767", "32767", 8) + fields("", "", 80) + fields("1", "16", 8) + fields("", "", 32);
    // The records' start times are reckoned in whole seconds, so `duration` has to be a whole
    // number: stoll would read "0.5" as 0, and the records would then start at the same time. long
    // long is needed, as 9999 * 99999999 in the row EdfSignalTooLong is far beyond 32 bits.
    const long long seconds = std::stoll(duration);
    for (long long k = 0; k < records; ++k) {
        // The time-keeping list: the record's start, two 0x14 and a NUL. The NUL is added as a
        // string of its own, because a literal handed over as a C string would end at it. For the
        // longest start used, +999899990001, the list takes 13 + 3 = 16 bytes.
        std::string annotation = "+" + std::to_string(k * seconds) + "\x14\x14" + std::string(1, '\0');
        if (k == 0) {
            // The beat goes into the first record alone. Its list follows the time-keeping list
            // "+0\x14\x14\0" of five bytes, so it starts at offset 5 and its NUL lies at offset
            // 12; the rows that damage it use these offsets.
            annotation += "+0.5\x14N\x14" + std::string(1, '\0');
        }
        // NUL bytes fill the rest of the 32, as they must after the last list. The longest lists
        // written here leave room for them; a longer text would be cut.
        annotation.resize(32, '\0');
        // The two zero bytes are the record's one ECG sample, a digital 0. They come before the
        // annotations because the samples of a data record lie in the order of the signals in the
        // header.
        bytes += std::string(2, '\0') + annotation;
    }
    return bytes;
}

// edf_plus_bytes of two records of a second, with `bytes` in place of those
// at `at` of their annotation signals (each record's 32 bytes after its ECG
// sample's 2).
std::function<void(const std::string&)> damaged_lists(std::size_t at, const std::string& bytes)
{
    // The file is built when the table is, and not when the test runs; the row keeps its bytes in
    // the function that replace returns.
    std::string file = edf_plus_bytes(2, "1");
    // The header's 768 bytes and the first ECG sample's two, so `at` 0 is the "+" of "+0". The
    // second record's lists begin 34 bytes later: at 34 + 31 = 65 the row EdfSignalNotEndedByANul
    // hits byte 770 + 65 = 835, the last of a file of 836 bytes. The messages count from 1 within
    // a record's annotation signal, so `at` 5 is reported as byte 6.
    const std::size_t first_list = 768 + 2;
    file.replace(first_list + at, bytes.size(), bytes);
    return replace("plus.edf", file);
}

// One import that has to fail, as a row of the tables below. It is an aggregate, so the rows give
// its members in this order, and those that need no damage or shell commands leave the last ones
// out.
struct Failure {
    // Becomes the last part of the test's name, so it may hold letters, digits and underscores
    // alone and must not occur twice in one table; GoogleTest refuses the names otherwise.
    std::string name;
    // The command line after the program's name, as a shell reads it: the quotes in -c 'ECG lead
    // I' keep three words together, and -c '' gives an empty argument. Paths are relative to the
    // test's folder, and so are those in the messages.
    std::string args;
    // 2 for wrong usage, 1 for a record that cannot be read or an output that cannot be written,
    // and 128 plus the signal's number where a signal ended the import. The test derives from it
    // what stderr must hold.
    int status;
    std::string message; // stderr's first line after "beat-amplitude-import: " (and a usage error's "Try")
    // Called with the test's folder after the good records are laid out and before the import.
    // Left empty where the arguments or the commands in `before` are enough to make the import
    // fail.
    std::function<void(const std::string&)> damage = {};
    std::string before = {}; // shell commands run before the import, in its shell
};

// GoogleTest finds this function by the type of its argument. PrintToStringParamName builds the
// test's name from what it prints, so it must print the name and nothing else.
void PrintTo(const Failure& c, std::ostream* os)
{
    *os << c.name;
}

// Record 100 beside the good one, with the annotation file `annotator`.
std::function<void(const std::string&)> record_100(const std::string& annotator)
{
    // The annotation file's ending is the annotator's name. With "qrs" the input is 100.qrs, the
    // very name the beat list is written under, and without -o the output goes into the same
    // folder: the clash that OutputIsTheAnnotationFile is about.
    return [=](const std::string& dir) {
        write_file(dir + "/100.hea", good_header());
        write_file(dir + "/100." + annotator, mit_annotation_bytes(mit_annotations));
    };
}

// Must stay above the tables: variables of one source file are initialized in the order of their
// definition, and the rows build their messages from this value. Rows that need a wrong checksum
// use this one plus 1, or 0, which therefore must not be the right one.
const int good_checksum = mit_checksum(good_samples());
// The EDF+ files hold a header record and one per signal, two and eight for
// the annotations, of 256 bytes each.
constexpr std::size_t edf_header_size = std::size_t{256} * 11;
// The first signal's physical maximum: after the header record's 256 bytes,
// each signal's label (16), transducer (80), dimension (8) and physical
// minimum (8).
constexpr std::size_t edf_physical_maximum = 256 + std::size_t{10} * (16 + 80 + 8 + 8);
// The second signal's physical minimum: the ten minima lie just before the
// maxima.
constexpr std::size_t edf_second_physical_minimum = edf_physical_maximum - std::size_t{10} * 8 + 8;

// Building the table makes the functions that do the damage but runs none of them; each test runs
// its own in a fresh folder, so the rows do not depend on one another. Where a row combines damage
// with correct parts, the correct parts are there so that the import gets as far as the check the
// row is about.
const Failure failures[] = {
    {"NoRecord", "-o out", 2, "no record given"},
    {"TwoRecords", "-o out rec.hea rec.edf", 2, "one record expected, not 2"},
    {"SignalChoiceZero", "-c 0 -o out rec.hea", 2,
     "-c '0': a signal number from 1, or a signal's name, expected"},
    {"SignalChoiceEmpty", "-c '' -o out rec.hea", 2,
     "-c '': a signal number from 1, or a signal's name, expected"},
    {"SignalChoiceTooLarge", "-c 99999999999 -o out rec.hea", 2,
     "-c '99999999999': a signal number from 1, or a signal's name, expected"},
    {"UnknownOption", "-x -o out rec.hea", 2, "unknown option -x"},
    {"UnknownLongOption", "--fast -o out rec.hea", 2, "unknown option '--fast'"},
    {"ArgumentToResample", "--resample=1 -o out rec.hea", 2, "option '--resample=1' takes no argument"},
    {"ArgumentToHelpAfterTheRecord", "-o out rec.hea --he=x", 2, "option '--he=x' takes no argument"},
    {"MissingArgument", "rec.hea -o", 2, "option -o needs an argument"},
    {"AnnotatorWithASlash", "-a ../rec.atr -o out rec.hea", 2, "-a '../rec.atr': an annotator name expected"},
    {"AnnotatorEmpty", "-a '' -o out rec.hea", 2, "-a '': an annotator name expected"},
    {"AnnotatorForEdf", "-a qrs -o out rec.edf", 2,
     "-a is for MIT records, and rec.edf is not an MIT record (NAME or NAME.hea)"},
    {"BeatTextForMit", "-b X -o out rec.hea", 2, "-b is for EDF+/BDF+ files, and rec.hea is an MIT header"},
    {"BeatTextForMitByName", "-b X -o out rec", 2, "-b is for EDF+/BDF+ files, and rec.hea is an MIT header"},
    {"BeatLabelOfTwoWords", "-b 'R wave' -o out rec.edf", 2,
     "-b 'R wave': a text and a label of one word expected"},

    {"HeaderMissing", "-o out none.hea", 1, "none.hea: " + reason(ENOENT)},
    {"SignalFileGiven", "-o out rec.dat", 1,
     "rec.dat: an MIT signal file; give the record's header, rec.hea, or its name, rec"},
    {"NameOfNoRecord", "-o out none", 1, "none: " + reason(ENOENT)},
    {"HeaderIsAFolder", "-o out rec.hea", 1, "rec.hea: " + reason(EISDIR), make_folder("rec.hea")},
    {"HeaderIsAFifo", "-o out rec.hea", 1, "rec.hea: not a regular file", make_fifo("rec.hea")},
    {"HeaderEmpty", "-o out rec.hea", 1, "rec.hea: no record line", replace("rec.hea", "# only a comment\n")},
    {"SegmentMissing", "-o out rec.hea", 1, "rec_1.hea: " + reason(ENOENT),
     replace("rec.hea", "rec/2 1 360 4000\nrec_1 2000\nrec_2 2000\n")},
    {"SegmentsListedShort", "-o out rec.hea", 1, "rec.hea: names 3 segments but lists 2",
     replace("rec.hea", "rec/3 1 360 4000\nrec_1 2000\nrec_2 2000\n")},
    {"SegmentOutsideTheFolder", "-o out rec.hea", 1,
     "rec.hea:2: segment '../rec' is outside the record's folder",
     replace("rec.hea", "rec/1 1 360 4000\n../rec 4000\n")},
    {"SegmentsTooLong", "-o out rec.hea", 1, "rec.hea:4: more frames than a record can hold",
     [](const std::string& dir) {
         // The lengths add up to 4000 + 1000 + 9223372036854775807, and the last alone is the
         // largest signed 64-bit number, so the sum would overflow at the header's fourth line.
         // The record line gives no length of its own, so there is none for the sum to disagree
         // with.
         write_file(dir + "/rec.hea", "rec/3 1 360\nrec_1 4000\n~ 1000\n~ 9223372036854775807\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 4000\nrec.dat 212\n");
     }},
    {"OnlyNullSegments", "-o out rec.hea", 1, "rec.hea: no segment holds a signal",
     replace("rec.hea", "rec/2 1 360 4000\n~ 2000\n~ 2000\n")},
    {"SegmentOfSegments", "-o out rec.hea", 1, "seg.hea: a segment of segments is not supported",
     [](const std::string& dir) {
         // The lengths agree, 2000 + 2000 = 4000, and rec_1 is a plain segment. What is left to
         // refuse is seg, whose own record line, seg/1, says that it consists of segments.
         write_file(dir + "/rec.hea", "rec/2 1 360 4000\nrec_1 2000\nseg 2000\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 2000\nrec.dat 212\n");
         write_file(dir + "/seg.hea", "seg/1 1 360 2000\nrec_1 2000\n");
     }},
    {"SegmentAtAnotherRate", "-o out rec.hea", 1, "rec_2.hea: 250 frames per second, not the record's 360",
     [](const std::string& dir) {
         // Both segments have the length that is listed for them and read the same rec.dat, so the
         // rates of 360 and 250 are the one thing that differs.
         write_file(dir + "/rec.hea", "rec/2 1 360 4000\nrec_1 2000\nrec_2 2000\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 2000\nrec.dat 212\n");
         write_file(dir + "/rec_2.hea", "rec_2 1 250 2000\nrec.dat 212\n");
     }},
    {"SegmentWithOtherFrames", "-o out rec.hea", 1, "rec_2.hea:2: 2 samples per frame, not the record's 1",
     [](const std::string& dir) {
         // With 212x2 a frame of rec_2 holds two samples. The segments' lengths add up to 3000
         // frames and not to 4000, yet the row expects the samples per frame to be named: moving
         // the check of the lengths ahead of it would change the message.
         write_file(dir + "/rec.hea", "rec/2 1 360 4000\nrec_1 2000\nrec_2 1000\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 2000\nrec.dat 212\n");
         write_file(dir + "/rec_2.hea", "rec_2 1 360 1000\nrec.dat 212x2\n");
     }},
    {"FixedLayoutSegmentWithoutTheSignal", "-c 2 -o out rec.hea", 1,
     "rec_2.hea: no signal 2; the record has 1",
     [](const std::string& dir) {
         // The first segment has a length other than 0, so the layout is fixed and a signal is
         // found by its place in each segment. rec_1 has a signal 2 and rec_2 does not, hence the
         // message names rec_2.hea and its one signal.
         write_file(dir + "/rec.hea", "rec/2 2 360 4000\nrec_1 2000\nrec_2 2000\n");
         write_file(dir + "/rec_1.hea", "rec_1 2 360 2000\nrec.dat 212\nrec.dat 212\n");
         write_file(dir + "/rec_2.hea", "rec_2 1 360 2000\nrec.dat 212\n");
     }},
    {"VariableLayoutWithoutTheSignal", "-c V5 -o out rec.hea", 1,
     "rec_layout.hea: no signal named 'V5'; the record's signals are 'II', 'V'",
     [](const std::string& dir) {
         // A first segment of length 0 makes the layout variable: its header holds no samples but
         // describes the record's signals, here II and V. A name given to -c is looked for among
         // these, so the message names the layout's header and not the segment's.
         write_file(dir + "/rec.hea", "rec/2 2 360 4000\nrec_layout 0\nrec_1 4000\n");
         write_file(dir + "/rec_layout.hea",
                    "rec_layout 2 360 0\n~ 0 200 12 0 0 0 0 II\n~ 0 200 12 0 0 0 0 V\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 4000\nrec.dat 212 200 12 0 0 0 0 II\n");
     }},
    {"UnknownFormat", "-o out rec.hea", 1, "rec.hea:2: signal format 999 is not supported",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 999\n")},
#ifdef BEAT_AMPLITUDE_FLAC
    {"NotAFlacStream", "-o out rec.hea", 1, "rec.dat: not a FLAC stream, or a damaged one",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 516\n")},
    {"FlacOfOtherChannels", "-o out rec.hea", 1,
     "rec.dat: a FLAC stream of 2 channels, not the 1 signals of the header",
     [](const std::string& dir) {
         // The header describes one signal, while the stream written next holds the good samples
         // twice, as two channels. The channels have to match the signals before a sample can be
         // given to one of them.
         write_file(dir + "/rec.hea", "rec 1 360 4000\nrec.dat 516\n");
         write_file(dir + "/rec.dat", mit_flac_bytes(16, {good_samples(), good_samples()}));
     }},
    {"FlacOfOtherBits", "-o out rec.hea", 1, "rec.dat: a FLAC stream of 16-bit samples, not the format's 24",
     [](const std::string& dir) {
         // Format 524 stands for samples of 24 bits, and the stream is written with 16. Their
         // number and the one channel agree with the header, so the width is what is refused.
         write_file(dir + "/rec.hea", "rec 1 360 4000\nrec.dat 524\n");
         write_file(dir + "/rec.dat", mit_flac_bytes(16, {good_samples()}));
     }},
    {"FlacCutShort", "-o out rec.hea", 1, "rec.dat: holds 4000 frames, not the 5000 of the header",
     [](const std::string& dir) {
         // The header asks for 1000 frames more than the stream's 4000. The stream itself is
         // whole, so this is a disagreement in length and not a damaged stream.
         write_file(dir + "/rec.hea", "rec 1 360 5000\nrec.dat 516\n");
         write_file(dir + "/rec.dat", mit_flac_bytes(16, {good_samples()}));
     }},
#else
    {"FlacWithoutLibFlac", "-o out rec.hea", 1,
     "rec.hea:2: signal format 516 needs libFLAC, which this build lacks",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 516\n")},
#endif
    {"DamagedFormatField", "-o out rec.hea", 1, "rec.hea:2: bad signal format '212q'",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 212q\n")},
    {"DamagedGain", "-o out rec.hea", 1, "rec.hea:2: bad ADC gain '2OO/mV'",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 212 2OO/mV\n")},
    {"DamagedSampleCount", "-o out rec.hea", 1, "rec.hea:1: bad number of samples '4k'",
     replace("rec.hea", "rec 1 360 4k\nrec.dat 212\n")},
    {"InfiniteFrequency", "-o out rec.hea", 1, "rec.hea:1: bad sampling frequency 'inf'",
     replace("rec.hea", "rec 1 inf 4000\nrec.dat 212\n")},
    {"BeatTimesCountFrames", "-o out rec.hea", 1,
     "rec.atr: beat at sample 7800 is past the signal's end (4000 samples)",
     replace("rec.hea", "rec 1 180 2000\nrec.dat 212x2\n")},
    {"MoreSignalsThanDescribed", "-o out rec.hea", 1, "rec.hea: names 3 signals but describes 1",
     replace("rec.hea", "rec 3 360 4000\nrec.dat 212\n")},
    {"TooManySamplesInAFrame", "-o out rec.hea", 1, "rec.hea:3: too many samples in a frame",
     replace("rec.hea", "rec 2 360 4000\nrec.dat 212x2147483647\nrec.dat 212\n")},
    {"ChecksumOfZeroThatDoesNotMatch", "-o out rec.hea", 1,
     "rec.hea:2: checksum 0 does not match the samples' " + std::to_string(good_checksum),
     replace("rec.hea", "rec 1 360 4000\nrec.dat 212 200 12 0 0 0 0 ECG\n")},
    {"NoSuchSignal", "-c 2 -o out rec.hea", 1, "rec.hea: no signal 2; the record has 1"},
    {"NoSignalOfThatName", "-c 1x -o out rec.hea", 1,
     "rec.hea: no signal named '1x'; the record's signals are 'ECG'"},
    // A name in a message is cut after 40 bytes, and its bytes outside
    // printable ASCII are written out.
    {"SignalNameOf40Bytes", "-c " + std::string(40, 'a') + " -o out rec.hea", 1,
     "rec.hea: no signal named '" + std::string(40, 'a') + "'; the record's signals are 'ECG'"},
    {"SignalNameOf41Bytes", "-c " + std::string(41, 'a') + " -o out rec.hea", 1,
     "rec.hea: no signal named '" + std::string(40, 'a') + "...'; the record's signals are 'ECG'"},
    {"SignalNameOutsidePrintableAscii", "-c '\303\251~\177' -o out rec.hea", 1,
     "rec.hea: no signal named '\\303\\251~\\177'; the record's signals are 'ECG'"},
    {"TwoSignalsOfThatName", "-c 'ECG lead I' -o out rec.hea", 1,
     "rec.hea: 2 signals named 'ECG lead I'; the record's signals are 'ECG lead I', 'ECG lead I', 'ECG "
     "lead "
     "II'",
     replace("rec.hea", "rec 3 360\nrec.dat 212 200 12 0 0 0 0 ECG lead I\nrec.dat 212 200 12 0 0 0 0 ECG "
                        "lead I \nrec.dat 212 200 12 0 0 0 0 ECG lead II\n")},
    {"NameOfASignalWithoutDescriptions", "-c ECG -o out rec.hea", 1,
     "rec.hea: no signal named 'ECG'; the record's signals are ''",
     replace("rec.hea", "rec 1 360\nrec.dat 212\n")},
    {"BillionSamples", "-o out rec.hea", 1, "rec.dat: holds 4000 frames, not the 1000000000 of the header",
     replace("rec.hea", "rec 1 360 1000000000\nrec.dat 212\n")},
    {"SignalCutShort", "-o out rec.hea", 1, "rec.dat: holds 2000 frames, not the 4000 of the header",
     cut("rec.dat", 3000)},
    {"SignalEmpty", "-o out rec.hea", 1, "rec.dat: holds no samples",
     [](const std::string& dir) {
         // The record line leaves out the number of samples, so the length has to come from the
         // file. With a number there, the complaint would be about a file shorter than its header,
         // as in SignalCutShort.
         write_file(dir + "/rec.hea", "rec 1 360\nrec.dat 212\n");
         write_file(dir + "/rec.dat", "");
     }},
    {"SignalMissing", "-o out rec.hea", 1, "rec.dat: " + reason(ENOENT), remove("rec.dat")},
    {"SignalIsAFifo", "-o out rec.hea", 1, "rec.dat: not a regular file", make_fifo("rec.dat")},
    {"SignalOnStandardInput", "-o out rec.hea", 1, "rec.hea:2: a signal on standard input is not supported",
     replace("rec.hea", "rec 1 360\n- 212\n")},
    {"SignalsOfAFileInTwoFormats", "-o out rec.hea", 1,
     "rec.hea:3: the signals of rec.dat differ in format or byte offset",
     replace("rec.hea", "rec 2 360\nrec.dat 212\nrec.dat 16\n")},
    {"SignalsOfAFileAtTwoByteOffsets", "-o out rec.hea", 1,
     "rec.hea:3: the signals of rec.dat differ in format or byte offset",
     replace("rec.hea", "rec 2 360\nrec.dat 212\nrec.dat 212+6\n")},
    {"SignalFileAbsolute", "-o out rec.hea", 1,
     "rec.hea:2: signal file '/etc/passwd' is outside the record's folder",
     replace("rec.hea", "rec 1 360\n/etc/passwd 80\n")},
    {"SignalFileInAFolderAbove", "-o out rec.hea", 1,
     "rec.hea:2: signal file '../../../../../../../../etc/passwd' is outside the record's folder",
     replace("rec.hea", "rec 1 360\n../../../../../../../../etc/passwd 80\n")},
    {"SignalFileThroughAFolderAbove", "-o out rec.hea", 1,
     "rec.hea:2: signal file 'signals/../../rec.dat' is outside the record's folder",
     replace("rec.hea", "rec 1 360 4000\nsignals/../../rec.dat 212\n")},
    {"ChecksumMismatch", "-o out rec.hea", 1,
     "rec.hea:2: checksum " + std::to_string(good_checksum + 1) + " does not match the samples' " +
         std::to_string(good_checksum),
     replace("rec.hea",
             "rec 1 360 4000\nrec.dat 212 200 12 0 0 " + std::to_string(good_checksum + 1) + " 0 ECG\n")},
    {"AnnotationsMissing", "-o out rec.hea", 1, "rec.atr: " + reason(ENOENT), remove("rec.atr")},
    {"AnnotationsAreAFifo", "-o out rec.hea", 1, "rec.atr: not a regular file", make_fifo("rec.atr")},
    {"NoSuchAnnotator", "-a qrs -o out rec.hea", 1, "rec.qrs: " + reason(ENOENT)},
    {"AnnotationsCutInASkip", "-o out rec.hea", 1, "rec.atr: ends inside a SKIP entry at byte 2",
     replace("rec.atr", word_bytes({1U << 10U, 59U << 10U, 0}))},
    {"AnnotationsCutInAnAux", "-o out rec.hea", 1, "rec.atr: ends inside an AUX entry at byte 2",
     replace("rec.atr", word_bytes({1U << 10U, 63U << 10U | 6U, 0x4141}))},
    {"AnnotationsCutInAWord", "-o out rec.hea", 1, "rec.atr: ends inside a word at byte 2",
     replace("rec.atr", word_bytes({1U << 10U}) + "\x04")},
    {"UndefinedAnnotationCode", "-o out rec.hea", 1, "rec.atr: undefined annotation code 52 at byte 2",
     replace("rec.atr", word_bytes({1U << 10U, 52U << 10U | 5U, 0}))},
    {"BeatBeforeTheStart", "-o out rec.hea", 1, "rec.atr: beat before the record's start at byte 8",
     replace("rec.atr", word_bytes({1U << 10U | 5U, 59U << 10U, 0xffff, 0xfff0, 1U << 10U, 0}))},
    {"BeatRightAfterTheDefinitions", "-o out rec.hea", 1,
     "rec.atr: beat before the record's start at byte 12",
     replace("rec.atr",
             word_bytes({22U << 10U, 63U << 10U | 2U, 0x2323, 59U << 10U, 0xffff, 0xffff, 1U << 10U, 0}))},
    {"BadTimeResolution", "-o out rec.hea", 1,
     "rec.atr: bad time resolution '## time resolution: fast' at byte 2",
     replace("rec.atr", mit_annotation_bytes({{0, 1}}, {"## time resolution: fast"}))},
    {"TimeResolutionZero", "-o out rec.hea", 1,
     "rec.atr: bad time resolution '## time resolution: 0' at byte 2",
     replace("rec.atr", mit_annotation_bytes({{0, 1}}, {"## time resolution: 0"}))},
    {"NoBeats", "-o out rec.hea", 1, "rec.atr: no beat annotations among its 2",
     replace("rec.atr", mit_annotation_bytes({{0, 28, 0, 0, 0, "(N"}, {100, 14}}))},
    {"BeatPastTheSignal", "-o out rec.hea", 1,
     "rec.atr: beat at sample 4000 is past the signal's end (4000 samples)",
     replace("rec.atr", mit_annotation_bytes({{0, 1}, {4000, 1}}))},
    {"MitAtAnotherRate", "-o out slow.hea", 1,
     "slow.hea: sampled at 250 Hz; the measurement needs 360 samples per second (use --resample)"},
    {"MitWithoutAFrequency", "-o out rec.hea", 1,
     "rec.hea: sampled at 250 Hz; the measurement needs 360 samples per second (use --resample)",
     replace("rec.hea", "rec 1\nrec.dat 212\n")},

    {"EdfMissing", "-o out none.edf", 1, "none.edf: " + reason(ENOENT)},
    {"EdfHeaderDamaged", "-o out rec.edf", 1,
     "rec.edf: not an EDF+ or BDF+ file, or a damaged one: its start date '########' is not dd.mm.yy",
     overwrite("rec.edf", 168, std::string(40, '#'))},
    // The header's fields, named where one is not of its form: the second
    // signal's dimension (after the ten labels and transducers), and the
    // first signal's samples per data record (after 216 bytes of each).
    {"EdfUnitNotAscii", "-o out rec.edf", 1,
     "rec.edf: not an EDF+ or BDF+ file, or a damaged one: its physical dimension of signal 2 holds a byte "
     "that is not printable ASCII",
     overwrite("rec.edf", 256 + 10 * 96 + 8, "\xb5V      ")},
    {"EdfSamplesPerRecordNotANumber", "-o out rec.edf", 1,
     "rec.edf: not an EDF+ or BDF+ file, or a damaged one: its samples per data record of signal 1 '36O' is not "
     "a whole number",
     overwrite("rec.edf", 256 + 10 * 216, "36O     ")},
    {"EdfCutShort", "-o out rec.edf", 1, "rec.edf: not an EDF+ or BDF+ file, or a damaged one",
     [](const std::string& dir) {
         // The new size depends on that of the file, which is known only once the records are laid
         // out; cut takes a fixed size and so does not serve here.
         fs::resize_file(dir + "/rec.edf", fs::file_size(dir + "/rec.edf") - 100);
     }},
    {"EdfHeaderOnly", "-o out rec.edf", 1, "rec.edf: not an EDF+ or BDF+ file, or a damaged one",
     cut("rec.edf", edf_header_size)},
    {"EdfWrongRecordCount", "-o out rec.edf", 1, "rec.edf: not an EDF+ or BDF+ file, or a damaged one",
     overwrite("rec.edf", 236, "13      ")},
    {"EdfIsAFifo", "-o out rec.edf", 1, "rec.edf: not a regular file", make_fifo("rec.edf")},
    {"EdfEmpty", "-o out rec.edf", 1, "rec.edf: too short for an EDF+ or BDF+ header", cut("rec.edf", 0)},
    {"EdfByteShortOfAHeaderRecord", "-o out rec.edf", 1, "rec.edf: too short for an EDF+ or BDF+ header",
     cut("rec.edf", 255)},
    {"EdfNoSuchSignal", "-c 3 -o out rec.edf", 1, "rec.edf: no signal 3; the record has 2"},
    {"EdfNoSignalOfThatName", "-c 'ECG V5' -o out rec.edf", 1,
     "rec.edf: no signal named 'ECG V5'; the record's signals are 'ECG I', 'ECG II'"},
    {"EdfNoBeats", "-o out slow.edf", 1, "slow.edf: no beat annotations among its 1",
     [](const std::string& dir) {
         // Written anew at 360 samples a second, since the laid-out slow.edf has 500 and would be
         // refused for its rate, as EdfAtAnotherRate shows. Its single annotation, "Noise", is no
         // beat's text, hence "among its 1".
         write_edf(dir + "/slow.edf", EDFLIB_FILETYPE_EDFPLUS, 360, {wave(3600, 100, 0, false)},
                   {{0, "Noise"}}, 8191.75, -8192);
     }},
    {"EdfBeatPastTheSignal", "-o out slow.edf", 1,
     "slow.edf: beat annotation 'V' at 10.0000 s is outside the signal (0 to 10.0000 s)",
     [](const std::string& dir) {
         // 3600 samples at 360 a second are numbered 0 to 3599, so the annotation at sample 3600,
         // or 3600 / 360 = 10.0000 s, is the first place past the end. The beat at 0 is a good
         // one, so the record does not fail for having no beats.
         write_edf(dir + "/slow.edf", EDFLIB_FILETYPE_EDFPLUS, 360, {wave(3600, 100, 0, false)},
                   {{0, "N"}, {3600, "V"}}, 8191.75, -8192);
     }},
    {"ResampleFromTooLowARate", "--resample -o out rec.hea", 1,
     "rec.hea: cannot resample from 1 Hz; the import converts by a factor of 256 at most",
     replace("rec.hea", "rec 1 1 4000\nrec.dat 212\n")},
    {"TooShortToResample", "--resample -o out rec.hea", 1, "rec.hea: too short to resample",
     [](const std::string& dir) {
         // One sample at 720 Hz is half a sample at 360 Hz, too little to convert. rec.dat keeps
         // its samples, more than the header counts; the row expects the header's length to be
         // what matters.
         write_file(dir + "/rec.hea", "rec 1 720 1\nrec.dat 212\n");
         // A signal of one sample has room for a beat at sample 0 alone. The laid-out annotations
         // reach further and could be refused first, for a beat past the signal's end.
         write_file(dir + "/rec.atr", mit_annotation_bytes({{0, 1}}));
     }},
    {"EdfPhysicalMaximumInfinite", "-o out rec.edf", 1,
     "rec.edf: signal 1: physical maximum inf is out of range",
     overwrite("rec.edf", edf_physical_maximum, "1e999   ")},
    {"EdfPhysicalMaximumBeyondSinglePrecision", "-o out rec.edf", 1,
     "rec.edf: signal 1: physical maximum 1e+300 is out of range",
     overwrite("rec.edf", edf_physical_maximum, "1e300   ")},
    {"EdfPhysicalMinimumBeyondSinglePrecision", "-c 2 -o out rec.edf", 1,
     "rec.edf: signal 2: physical minimum -1e+39 is out of range",
     overwrite("rec.edf", edf_second_physical_minimum, "-1e39   ")},
    {"EdfSignalTooLong", "-o out long.edf", 1,
     "long.edf: 10000 data records of 99999999.0000 s are too long a signal",
     replace("long.edf", edf_plus_bytes(10000, "99999999"))},
    // The first record's lists are "+0\x14\x14\0+0.5\x14N\x14\0", the second's
    // "+1\x14\x14\0", 34 bytes on.
    {"EdfListNotEnded", "-o out plus.edf", 1,
     "plus.edf: data record 1, annotation signal 1, byte 14: an annotation list not ended by 0x14",
     damaged_lists(12, "x")},
    {"EdfBadOnset", "-o out plus.edf", 1, "plus.edf: data record 1, annotation signal 1, byte 6: bad onset '+0,5'",
     damaged_lists(5, "+0,5")},
    {"EdfOnsetOutOfRange", "-o out plus.edf", 1,
     "plus.edf: data record 1, annotation signal 1, byte 6: onset '+99999999999999' is out of range",
     damaged_lists(5, "+99999999999999\x14N\x14")},
    {"EdfBadDuration", "-o out plus.edf", 1,
     "plus.edf: data record 1, annotation signal 1, byte 11: bad duration '.5'",
     damaged_lists(5, "+0.5\x15.5\x14N\x14")},
    {"EdfDurationAfterAText", "-o out plus.edf", 1,
     "plus.edf: data record 1, annotation signal 1, byte 13: a duration not right after its onset",
     damaged_lists(12, "\x15")},
    {"EdfListAfterThePadding", "-o out plus.edf", 1,
     "plus.edf: data record 1, annotation signal 1, byte 16: an annotation list after the NUL bytes that end them",
     damaged_lists(15, "+")},
    {"EdfSignalNotEndedByANul", "-o out plus.edf", 1,
     "plus.edf: data record 2, annotation signal 1, byte 32: the annotation signal does not end in a NUL byte",
     damaged_lists(34 + 31, "x")},
    {"EdfNoTimeKeepingList", "-o out plus.edf", 1,
     "plus.edf: data record 2, annotation signal 1, byte 1: no time-keeping annotation list at its start",
     damaged_lists(34 + 3, "N")},
    {"EdfRecordOutOfTime", "-o out plus.edf", 1,
     "plus.edf: data record 2, annotation signal 1, byte 1: the record does not start a record's duration "
     "after the one before",
     damaged_lists(34, "+2")},
    {"EdfDiscontinuous", "-o out rec.edf", 1,
     "rec.edf: a discontinuous record (EDF+D or BDF+D) is not supported", overwrite("rec.edf", 192, "EDF+D")},
    {"EdfAtAnotherRate", "-o out slow.edf", 1,
     "slow.edf: sampled at 500 Hz; the measurement needs 360 samples per second (use --resample)"},

    {"OutputFolderIsAFile", "-o rec.dat rec.hea", 1, "rec.dat: " + reason(ENOTDIR)},
    {"BeatListIsAFolder", "-o out rec.hea", 1, "out/100.qrs: " + reason(EISDIR), make_folder("out/100.qrs")},
    {"SignalFileIsAFolder", "-o out rec.hea", 1, "out/100_extracted.dat: " + reason(EISDIR),
     make_folder("out/100_extracted.dat")},
    // 4 KiB, less than the signal's text.
    {"SignalFileOverTheSizeLimit",
     "-o out rec.hea",
     1,
     "out/100_extracted.dat: " + reason(EFBIG),
     {},
     "ulimit -f 8; "},
    {"FolderMadeForAFailedImport",
     "-o new/sub rec.hea",
     1,
     "new/sub/100_extracted.dat: " + reason(EFBIG),
     {},
     "ulimit -f 8; "},

    // The outputs are the record's own files: its annotations (record 100
    // with -a qrs), its signal file, or a hard link to one of them.
    {"OutputIsTheAnnotationFile", "-a qrs 100.hea", 1, "100.qrs: is one of the record's own files",
     record_100("qrs")},
    {"OutputIsTheSignalFile", "rec.hea", 1, "100_extracted.dat: is one of the record's own files",
     [](const std::string& dir) {
         // Without -o the output goes into the record's folder, where 100_extracted.dat is the
         // name of the signal's output. The header makes that same name the record's input.
         write_file(dir + "/rec.hea", "rec 1 360 4000\n100_extracted.dat 212\n");
         // A true copy of the samples, so that the record can be read and nothing but the clash of
         // names is left to refuse. Writing the output would destroy the signal it is made from.
         fs::copy_file(dir + "/rec.dat", dir + "/100_extracted.dat");
     }},
    {"OutputIsALinkToTheRecord", "-o out rec.hea", 1, "out/100.qrs: is one of the record's own files",
     [](const std::string& dir) {
         // create_hard_link fails where the name is taken, so whatever the laid-out folder has
         // there goes first; remove does not mind if there is nothing.
         fs::remove(dir + "/out/100.qrs");
         // Two names for one file: out/100.qrs and rec.atr differ as paths, so comparing the names
         // would not show that the output is the record's own annotation file.
         fs::create_hard_link(dir + "/rec.atr", dir + "/out/100.qrs");
     }},

    // Putting the pair in place: each rename that can fail fails, with the
    // exchange of two names and without it, where the old file is moved
    // aside first (renames 2 and 5) and the new one put in its place (3, 6).
    {"SecondExchangeFails",
     "-o out rec.hea",
     1,
     "out/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_FAIL_RENAME=2")},
    {"FirstExchangeFails",
     "-o out rec.hea",
     1,
     "out/100_extracted.dat: " + reason(EIO),
     {},
     with_faults("SHIM_FAIL_RENAME=1")},
    {"FirstExchangeFailsInAFolderGivenWithASlash",
     "-o out/ rec.hea",
     1,
     "out/100_extracted.dat: " + reason(EIO),
     {},
     with_faults("SHIM_FAIL_RENAME=1")},
    {"WithoutExchangeFirstMoveFails",
     "-o out rec.hea",
     1,
     "out/100_extracted.dat: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=2")},
    {"WithoutExchangeFirstPlacingFails",
     "-o out rec.hea",
     1,
     "out/100_extracted.dat: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=3")},
    {"WithoutExchangeSecondMoveFails",
     "-o out rec.hea",
     1,
     "out/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=5")},
    {"WithoutExchangeSecondPlacingFails",
     "-o out rec.hea",
     1,
     "out/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=6")},
    {"WithoutExchangeIntoANewFolder",
     "-o new rec.hea",
     1,
     "new/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=1 SHIM_FAIL_RENAME=4")},
    // Into a new folder with the exchange, where the first file is taken
    // back by a rename (5) of the one it made.
    {"IntoANewFolderSecondPlacingFails",
     "-o new rec.hea",
     1,
     "new/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_FAIL_RENAME=4")},
    // A mode that cannot be set for another reason than a file system
    // without modes: the temporary file goes, and the folder made for it.
    {"ModeCannotBeSet", "-o new rec.hea", 1, "new/100_extracted.dat: " + reason(EIO), {},
     with_faults("SHIM_FAIL_FCHMOD=EIO")},
    // A system without renameat2 at all puts the pair in place as one
    // without the exchange.
    {"WithoutRenameat2SecondPlacingFails",
     "-o out rec.hea",
     1,
     "out/100.qrs: " + reason(EIO),
     {},
     with_faults("SHIM_REFUSE_EXCHANGE=ENOSYS SHIM_FAIL_RENAME=6")},
    // A stop signal as the files are written: they are removed, and so is
    // the folder made for them; the signal ends the import.
    {"StopWhileWriting", "-o new/sub rec.hea", 128 + SIGTERM, "", {}, with_stop("SHIM_STOP_AT_WRITE=1")},
    {"StopWhileWritingTheBeats", "-o out rec.hea", 128 + SIGTERM, "", {}, with_stop("SHIM_STOP_AT_WRITE=2")},
    // A stop as the second file fails to go in place comes once the first is
    // taken back.
    {"StopAsTheSecondFails",
     "-o out rec.hea",
     128 + SIGTERM,
     "",
     {},
     with_stop("SHIM_REFUSE_EXCHANGE=1 SHIM_STOP_AT_RENAME=4 SHIM_FAIL_RENAME=6")},

    // A header line too long to be one, here a comment, which the header's
    // lines before the signals' may be: read line by line, in bounded memory.
    {"HeaderLineTooLong", "-o out rec.hea", 1, "rec.hea:2: a line longer than 65536 bytes",
     replace("rec.hea", "# a comment\n#" + std::string(65536, 'x') + "\n" + good_header())},
    {"HeaderLineJustShortEnough", "-o out rec.hea", 1,
     "rec.hea:4: checksum " + std::to_string(good_checksum + 1) + " does not match the samples' " +
         std::to_string(good_checksum),
     replace("rec.hea", "# a comment\n#" + std::string(65535, 'x') +
                            "\nrec 1 360 4000\nrec.dat 212 200 12 0 0 " + std::to_string(good_checksum + 1) +
                            "\n")},
    // The same length in the last line, which ends without a line break.
    {"LastHeaderLineJustShortEnoughWithoutABreak", "-o out rec.hea", 1,
     "rec.hea:2: checksum " + std::to_string(good_checksum + 1) + " does not match the samples' " +
         std::to_string(good_checksum),
     [](const std::string& dir) {
         // The checksum is off by one on purpose: a complaint about it, and not about the line's
         // length, shows that the whole line was accepted and the signal read.
         std::string line = "rec.dat 212 200 12 0 0 " + std::to_string(good_checksum + 1) + " 0 ECG";
         // Stretches the description "ECG" with x to a line of exactly 65536 bytes, the longest
         // that is allowed. No line break follows, so the end of the file has to end the line.
         line.resize(65536, 'x');
         write_file(dir + "/rec.hea", "rec 1 360 4000\n" + line);
     }},

    // A signal file cut while it is read, inside a group of format 212.
    {"SignalCutWhileRead",
     "-o out rec.hea",
     1,
     "rec.dat: cut short at byte 1001 while it was read",
     {},
     with_faults("SHIM_READ_LIMIT=1001")},
    // The same after a byte offset: the byte is counted from the file's start.
    {"SignalAfterAnOffsetCutWhileRead",
     "-o out rec.hea",
     1,
     "rec.dat: cut short at byte 1001 while it was read",
     [](const std::string& dir) {
         // 212+7 has the samples start at byte 7, after the seven bytes of "offset!". The shim
         // cuts the reading at byte 1001 of the file, which leaves 994 bytes of signal: 331 groups
         // of three and one byte over, so the cut falls inside a group here too.
         write_file(dir + "/rec.hea", "rec 1 360 4000\nrec.dat 212+7\n");
         write_file(dir + "/rec.dat", "offset!" + mit_signal_bytes(212, {good_samples()}));
     },
     with_faults("SHIM_READ_LIMIT=1001")},

    // Links in the record's folder that lead out of it: as the signal file,
    // as a folder on its path, as the annotation file; and where the system
    // has no openat2, any link in the folder.
    {"SignalFileIsALinkOutside", "-o out rec.hea", 1,
     "rec.dat: leads outside the record's folder through a symbolic link", link("rec.dat", "/etc/passwd")},
    {"SignalFolderIsALinkOutside", "-o out rec.hea", 1,
     "signals/rec.dat: leads outside the record's folder through a symbolic link", signals_in_a_link("")},
    {"SignalFileIsALinkUpAndBack", "-o out rec.hea", 1,
     "rec.dat: leads outside the record's folder through a symbolic link", signal_through_a_link(true)},
    {"AnnotationFileIsALinkOutside", "-o out rec.hea", 1,
     "rec.atr: leads outside the record's folder through a symbolic link", link("rec.atr", "/etc/passwd")},
    {"LinkInsideWithoutOpenat2", "-o out rec.hea", 1,
     "rec.dat: reached through a symbolic link, which this system cannot check", signal_through_a_link(false),
     with_faults("SHIM_NO_OPENAT2=1")},
    {"LinkInsideWhereOpenat2IsFiltered", "-o out rec.hea", 1,
     "rec.dat: reached through a symbolic link, which this system cannot check", signal_through_a_link(false),
     with_faults("SHIM_NO_OPENAT2=EPERM")},
    {"FolderLinkInsideWithoutOpenat2", "-o out rec.hea", 1,
     "signals/rec.dat: reached through a symbolic link, which this system cannot check",
     signals_in_a_link("."), with_faults("SHIM_NO_OPENAT2=1")},
    {"NulInASignalFileName", "-o out rec.hea", 1,
     "rec.hea:2: signal file name 'rec.d\\000at' holds a NUL byte",
     replace("rec.hea", std::string("rec 1 360 4000\nrec.d\0at 212\n", 28))},

    // Names from a record reach the terminal with their control bytes
    // written out.
    {"ControlBytesInAFileName", "-o out rec.hea", 1, "\\033[2Jred\\010.dat: " + reason(ENOENT),
     replace("rec.hea", "rec 1 360 4000\n\033[2Jred\b.dat 212\n")},
    {"DeleteByteInAFileName", "-o out rec.hea", 1, "rec\\177.dat: " + reason(ENOENT),
     replace("rec.hea", "rec 1 360 4000\nrec\177.dat 212\n")},
};

// Holds nothing of its own: the folder and the records are made in the test's body. It is there
// for the parameter, and both tables run the one test below through it.
class Failures : public testing::TestWithParam<Failure> {};

// One line on stderr (and the pointer to --help after a usage error), the
// status, nothing on stdout, and every file as it was.
TEST_P(Failures, FailWholeAndLeaveEverythingAsItWas)
{
    const Failure& c = GetParam();
    const Temp_folder dir;
    // The good records come first, because the damage changes, cuts or removes files that are
    // already there, and a row without damage needs them as they are.
    lay_out_records(dir.path);
    // Calling an empty std::function throws std::bad_function_call, so the rows without damage are
    // passed over.
    if (c.damage) {
        c.damage(dir.path);
    }
    // Taken after the damage and before the import, so that the comparison at the end shows what
    // the import did and not what the test did.
    const std::map<std::string, std::string> before = snapshot(dir.path);
    // The row's shell commands go along with the import, because they have to act on its process:
    // a ulimit or the shim's variables set in the test itself would not be limited to this one
    // run.
    const Result result = import_in(dir.path, c.args, c.before);
    const std::string try_help = "Try 'beat-amplitude-import --help' for more information.\n";
    // A stop signal ends the import without a word.
    EXPECT_EQ(result.err, c.status > 128 ? ""
                                         : "beat-amplitude-import: " + c.message + "\n" +
                                               (c.status == 2 ? try_help : ""));
    // A shell reports a process ended by a signal as 128 plus the signal's number, so SIGTERM, 15,
    // gives 143. A program that caught the signal and returned 1 would fail here.
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.out, "");
    // Compared inside EXPECT_TRUE, so that a failure prints the short text and not the contents of
    // both snapshots, signals included. The comparison covers the whole folder, so neither a new
    // output folder nor a temporary file may be left.
    EXPECT_TRUE(snapshot(dir.path) == before) << "files changed";
}

// "Cases" is the prefix of these tests' names, as in
// Cases/Failures.FailWholeAndLeaveEverythingAsItWas/NoRecord. It keeps them apart from the second
// table's, so a row's name has to be unique in its own table and not across both.
INSTANTIATE_TEST_SUITE_P(Cases, Failures, testing::ValuesIn(failures), testing::PrintToStringParamName());

// Hostile and damaged records: headers a record names read only beneath its
// folder, the signal chosen by its place, skews, segments and annotation
// files that cannot be what they claim, each refused in one line; a null
// signal in a segment read as missing samples.

// A record in sub/ whose segment or layout header (`linked`) is a link out
// of the folder, to a header that holds a secret.
std::function<void(const std::string&)> header_linked_out(const std::string& linked)
{
    return [=](const std::string& dir) {
        // away/ lies beside sub/, inside the test's folder but outside the record's. The folder
        // that counts is the one that holds the header given, sub/, and not the working folder the
        // import is started in.
        fs::create_directories(dir + "/away");
        fs::create_directories(dir + "/sub");
        // The signal line carries the description that the row LayoutHeaderLinkedOut asks for with
        // -c, so a layout read through the link would have the signal. stderr is compared whole,
        // so a message that quoted any of this text would fail the test.
        write_file(dir + "/away/secret.hea", "TOPSECRET-hunter2 TOPSECRET\n~ 0 200 12 0 0 0 0 TOPSECRET\n");
        // For the layout's header, the record starts with a segment of length 0, which makes
        // rec_layout the first header it names. Otherwise it has the one segment rec_1, whose
        // header is then the link.
        write_file(dir + "/sub/rec.hea", linked == "rec_layout"
                                             ? "rec/2 1 360 4000\nrec_layout 0\nrec_1 4000\n"
                                             : "rec/1 1 360 4000\nrec_1 4000\n");
        write_file(dir + "/sub/rec_1.hea", good_header());
        write_file(dir + "/sub/rec.dat", mit_signal_bytes(212, {good_samples()}));
        write_file(dir + "/sub/rec.atr", mit_annotation_bytes(mit_annotations));
        // Clears the place for the link. Where `linked` is rec_1 this takes away the good header
        // written above; for rec_layout there is nothing to remove, which is no error.
        fs::remove(dir + "/sub/" + linked + ".hea");
        // The target is resolved from sub/, where the link lies, so ../away leads to the folder
        // made above. The path goes up out of the record's folder, which is what the import has to
        // refuse.
        fs::create_symlink("../away/secret.hea", dir + "/sub/" + linked + ".hea");
    };
}

// A variable layout over one segment, rec_1, each with its signal lines.
std::function<void(const std::string&)> variable_layout(const std::string& layout_signals,
                                                        const std::string& segment_signals)
{
    return [=](const std::string& dir) {
        // The layout counts for 0 frames and rec_1 for 4000, which together make the record's
        // 4000. Both headers below say that they have two signals, so a caller has to pass two
        // lines for each.
        write_file(dir + "/rec.hea", "rec/2 2 360 4000\nrec_layout 0\nrec_1 4000\n");
        write_file(dir + "/rec_layout.hea", "rec_layout 2 360 0\n" + layout_signals);
        write_file(dir + "/rec_1.hea", "rec_1 2 360 4000\n" + segment_signals);
    };
}

// These rows go through the same test as the first table and are held to the same rules: status 1
// here throughout, one line on stderr and an untouched folder.
const Failure hostile_records[] = {
    {"SegmentHeaderLinkedOut", "-o out sub/rec.hea", 1,
     "sub/rec_1.hea: leads outside the record's folder through a symbolic link", header_linked_out("rec_1")},
    {"LayoutHeaderLinkedOut", "-c TOPSECRET -o out sub/rec.hea", 1,
     "sub/rec_layout.hea: leads outside the record's folder through a symbolic link",
     header_linked_out("rec_layout")},
    {"SegmentHeaderLinkedOutWithoutOpenat2", "-o out sub/rec.hea", 1,
     "sub/rec_1.hea: reached through a symbolic link, which this system cannot check",
     header_linked_out("rec_1"), with_faults("SHIM_NO_OPENAT2=1")},
    {"VariableLayoutOfTwoLikeDescriptions", "-c 2 -o out rec.hea", 1,
     "rec_layout.hea:3: signal 2 is not the only one described 'II', by which a variable layout's "
     "segments name it",
     variable_layout("~ 0 200 12 0 0 0 0 II\n~ 0 200 12 0 0 0 0 II\n", "rec.dat 212 200 12 0 0 0 0 II\n"
                                                                       "rec.dat 212 200 12 0 0 0 0 II\n")},
    {"VariableLayoutWithoutDescriptions", "-c 2 -o out rec.hea", 1,
     "rec_layout.hea:3: signal 2 is not the only one described '', by which a variable layout's "
     "segments name it",
     variable_layout("~ 0 200\n~ 0 200\n", "rec.dat 212\nrec.dat 212\n")},
    {"SegmentOfTwoLikeDescriptions", "-c II -o out rec.hea", 1,
     "rec_1.hea: 2 signals described 'II', which cannot be told apart",
     variable_layout("~ 0 200 12 0 0 0 0 II\n~ 0 200 12 0 0 0 0 V\n", "rec.dat 212 200 12 0 0 0 0 II\n"
                                                                      "rec.dat 212 200 12 0 0 0 0 II\n")},
    {"SkewAsLongAsTheRecord", "-o out rec.hea", 1,
     "rec.hea:2: a skew of 4000 frames, as long as the record's 4000 or longer",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 212:4000\n")},
    {"SkewOfTheLargestNumber", "-o out rec.hea", 1,
     "rec.hea:2: a skew of 2147483647 frames, as long as the record's 4000 or longer",
     replace("rec.hea", "rec 1 360 4000\nrec.dat 212:2147483647\n")},
    {"SkewLongerThanASignalReadWhole", "-o out slow.hea", 1,
     "slow.hea:2: a skew of 5000 frames, as long as the record's 4000 or longer",
     replace("slow.hea", "slow 1 250 4000\nslow.dat 212:5000\n")},
    {"SegmentsShortOfTheRecord", "-o out rec.hea", 1,
     "rec.hea: its segments hold 2500 frames, not the record's 3000",
     [](const std::string& dir) {
         // A "~" segment is a gap that has no file but counts towards the length: 2000 + 500 =
         // 2500 frames, 500 short of the record line's 3000.
         write_file(dir + "/rec.hea", "rec/2 1 360 3000\nrec_1 2000\n~ 500\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 2000\nrec.dat 212\n");
     }},
    {"SegmentsPastTheRecord", "-o out rec.hea", 1,
     "rec.hea: its segments hold 2500 frames, not the record's 2000",
     [](const std::string& dir) {
         // Here rec_1 alone would fill the record's 2000 frames, and the gap after it takes the
         // sum 500 past them. With the row before, this has the lengths disagree in both
         // directions.
         write_file(dir + "/rec.hea", "rec/2 1 360 2000\nrec_1 2000\n~ 500\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 2000\nrec.dat 212\n");
     }},
    {"SegmentNamingTheRecord", "-o out rec.hea", 1, "rec.hea:2: segment 'rec' is the record itself",
     replace("rec.hea", "rec/1 1 360 4000\nrec 4000\n")},
    {"LaterSegmentNamingTheRecord", "-o out rec.hea", 1, "rec.hea:3: segment 'rec' is the record itself",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec/2 1 360 4000\nrec_1 2000\nrec 2000\n");
         write_file(dir + "/rec_1.hea", "rec_1 1 360 2000\nrec.dat 212\n");
     }},
    {"SegmentsNamingEachOther", "-o out rec.hea", 1, "seg.hea: a segment of segments is not supported",
     [](const std::string& dir) {
         // rec names seg and seg names rec, so following the names would go round without end. The
         // row expects it to stop at seg, which is refused for having segments before its own are
         // looked at.
         write_file(dir + "/rec.hea", "rec/1 1 360 4000\nseg 4000\n");
         write_file(dir + "/seg.hea", "seg/1 1 360 4000\nrec 4000\n");
     }},
    {"AnnotatorOfText", "-a ecg -o out rec.hea", 1, "rec.ecg: not an annotation file: it holds only text",
     replace("rec.ecg", "1 N 0 0.000 0\r\n2 N 0 35.856 12908\r\n\tend\f\n")},
    {"AnnotatorThatIsTheHeader", "-a hea -o out rec.hea", 1,
     "rec.hea: not an annotation file: it holds only text"},
#ifdef BEAT_AMPLITUDE_FLAC
    {"FlacCutInsideItsMetadata", "-o out rec.hea", 1, "rec.dat: not a FLAC stream, or a damaged one",
     [](const std::string& dir) {
         write_file(dir + "/rec.hea", "rec 1 360 4000\nrec.dat 516\n");
         // A FLAC stream opens with a marker of 4 bytes, a block header of 4 and the 34 bytes of
         // STREAMINFO, 42 in all. The first 60 bytes therefore still describe the stream in full,
         // and what is cut away comes after that.
         write_file(dir + "/rec.dat", mit_flac_bytes(16, {good_samples()}).substr(0, 60));
     }},
#endif
};

// Runs the test above a second time, over the second table, under a prefix of its own.
INSTANTIATE_TEST_SUITE_P(HostileRecords, Failures, testing::ValuesIn(hostile_records),
                         testing::PrintToStringParamName());

} // namespace
