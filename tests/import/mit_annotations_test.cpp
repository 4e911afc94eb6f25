// MIT annotation files: every code, the starts a file may have, times in a
// resolution of their own, and memory that follows the beats.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "address_sanitizer.h"
#include "import_check.h"
#include "mit_writer.h"
#include "program_run.h"
#include "temp_folder.h"

namespace {

// The memory for an annotation file follows its beats, not its bytes: one
// beat among 16 million notes (32 MB) is imported within 300 MB; and where
// even its bytes do not fit, the error names the annotation file.
TEST(MitRecord, AnnotationMemoryFollowsTheBeats)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
    write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {wave(4000, 2047, 0, true)}));
    std::string notes(2 * (1U << 24U) + 4, '\0');
    notes[1] = 1U << 2U; // a beat, N, at sample 0
    for (std::size_t at = 2; at + 2 < notes.size(); at += 2) {
        notes[at + 1] = 22U << 2U; // a note
    }
    write_file(dir.path + "/rec.atr", notes);
    const std::string import = shell_quoted(IMPORT_PROGRAM) + " -o out rec.hea";
    const Result within = run_in(dir.path, "ulimit -v 300000 && " + import);
    EXPECT_EQ(within.err, "");
    EXPECT_EQ(within.status, 0);
    EXPECT_EQ(read_file(dir.path + "/out/100.qrs"), "1 N 0 0.000 0\n");
    const Result beyond = run_in(dir.path, "ulimit -v 20000 && " + import);
    EXPECT_EQ(beyond.err, "beat-amplitude-import: rec.atr: out of memory\n");
    EXPECT_EQ(beyond.status, 1);
}

// Every code of the annotation format on its own: the beats (30, LEARN, is
// one; 31, FLWAV, is not) with their labels, and the others no beat.
TEST(MitAnnotations, EveryCodeOnItsOwn)
{
    const std::map<int, std::string> beats = {
        {1, "N"},  {2, "L"},  {3, "R"},  {4, "a"},  {5, "V"},  {6, "F"},  {7, "J"},
        {8, "A"},  {9, "S"},  {10, "E"}, {11, "j"}, {12, "/"}, {13, "Q"}, {25, "B"},
        {30, "?"}, {34, "e"}, {35, "n"}, {38, "f"}, {41, "r"},
    };
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
    write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {samples}));
    for (int code = 0; code <= 49; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        write_file(dir.path + "/rec.atr", mit_annotation_bytes({{100, code}}));
        const Result result = import_in(dir.path, "-o out rec");
        const auto beat = beats.find(code);
        if (beat != beats.end()) {
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(read_file(dir.path + "/out/100.qrs"), "1 " + beat->second + " 0 0.278 100\n");
        } else {
            EXPECT_EQ(result.err, "beat-amplitude-import: rec.atr: no beat annotations among its 1\n");
            EXPECT_EQ(result.status, 1);
        }
    }
}

// Annotation files that begin with a block of definitions, closed by a SKIP
// of -1 and an entry of +1 as the format's writers close it, or with an
// annotation that is no beat before the record's start, which is left out;
// and a file in reverse order, whose beats are put in order.
TEST(MitAnnotations, StartsOfAnnotationFiles)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    std::vector<Mit_annotation> rhythm_before_the_start = {{-5, 28, 0, 0, 0, "(AFIB"}};
    rhythm_before_the_start.insert(rhythm_before_the_start.end(), mit_annotations.begin(),
                                   mit_annotations.end());
    const std::vector<std::string> definitions = {"## annotation type definitions", "42 X a beat of my own"};
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"definitions", mit_annotation_bytes(mit_annotations, definitions)},
        {"a rhythm before the start", mit_annotation_bytes(rhythm_before_the_start)},
        {"both", mit_annotation_bytes(rhythm_before_the_start, definitions)},
        {"in reverse order", mit_annotation_bytes({mit_annotations.rbegin(), mit_annotations.rend()})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Temp_folder dir;
        write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
        write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {samples}));
        write_file(dir.path + "/rec.atr", c.bytes);
        expect_import(dir.path, "-o out rec.hea", "out", mit_beat_list, physical(samples, 200, 0));
    }
}

// Annotation times in ticks of a resolution of their own, given by a note at
// the file's start: each beat at the sample nearest its time, a half up.
TEST(MitAnnotations, TimesInAResolutionOfTheirOwn)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const struct {
        const char* note;
        const char* header;
        std::vector<Mit_annotation> annotations; // in the note's ticks
        const char* beat_list;
    } cases[] = {
        {"## time resolution: 1000",
         "rec 1 360 4000\nrec.dat 212\n",
         {{0, 1}, {500, 1}, {1001, 5}, {10000, 1}},
         "1 N 0 0.000 0\n2 N 0 0.500 180\n3 V 0 1.001 360\n4 N 0 10.000 3600\n"},
        {"## time resolution: 720",
         "rec 1 360 4000\nrec.dat 212\n",
         {{1, 1}, {3, 1}, {7199, 5}},
         "1 N 0 0.001 1\n2 N 0 0.004 2\n3 V 0 9.999 3600\n"},
        {"## time resolution: 500",
         "rec 1 180 2000\nrec.dat 212x2\n",
         {{250, 1}, {4999, 1}},
         "1 N 0 0.500 180\n2 N 0 9.998 3599\n"},
        {"## time resolution: 1000  ",
         "rec 1 360 4000\nrec.dat 212\n",
         {{0, 1}, {500, 1}},
         "1 N 0 0.000 0\n2 N 0 0.500 180\n"},
        // A note that gives a resolution past the file's start is only a note:
        // the times count frames.
        {"",
         "rec 1 360 4000\nrec.dat 212\n",
         {{0, 1}, {100, 22, 0, 0, 0, "## time resolution: 1000"}, {500, 1}},
         "1 N 0 0.000 0\n2 N 0 1.389 500\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const Temp_folder dir;
        write_file(dir.path + "/rec.hea", c.header);
        write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {samples}));
        write_file(dir.path + "/rec.atr", mit_annotation_bytes(c.annotations, {c.note}));
        expect_import(dir.path, "-o out rec", "out", c.beat_list, physical(samples, 200, 0));
    }
}

// Entries after an annotation left out before the record's start apply to
// nothing: a time-resolution note's text after a NOTE at -1 does not make
// the times ticks of its own.
TEST(MitAnnotations, EntriesAfterOneLeftOutApplyToNothing)
{
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
    write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {good_samples()}));
    const std::string resolution = "## time resolution: 1000";
    std::string bytes = word_bytes({59U << 10U, 0xffffU, 0xffffU, 22U << 10U, 59U << 10U, 0, 1,
                                    63U << 10U | static_cast<unsigned>(resolution.size())}) +
                        resolution + word_bytes({1U << 10U | 100U, 1U << 10U | 900U, 0});
    write_file(dir.path + "/rec.atr", bytes);
    const Result result = import_in(dir.path, "-o out rec");
    ASSERT_EQ(result.err, "");
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(read_file(dir.path + "/out/100.qrs"), "1 N 0 0.278 100\n2 N 0 2.778 1000\n");
}

} // namespace
