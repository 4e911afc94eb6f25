// The usage text: on standard output for -h and --help, and a full disk;
// and where the two files go without -o.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "import_check.h"
#include "mit_writer.h"
#include "program_run.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(Usage, HelpOnStandardOutput)
{
    const Temp_folder dir;
    for (const char* option : {"-h", "--help"}) {
        const Result result = import_in(dir.path, option);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.rfind("usage: beat-amplitude-import [-c SIGNAL] [-a ANNOTATOR]", 0), 0U)
            << result.out;
    }
}

// A full disk says why the usage could not be written, as coreutils' tools
// do.
TEST(Usage, HelpToAFullDiskFails)
{
    const Temp_folder dir;
    const Result result = run_in(dir.path, "{ " + shell_quoted(IMPORT_PROGRAM) + " -h >/dev/full; }");
    EXPECT_EQ(result.err,
              "beat-amplitude-import: standard output: " + std::string(std::strerror(ENOSPC)) + "\n");
    EXPECT_EQ(result.status, 1);
}

// Without -o, in a database's folder (one that holds RECORDS), nothing is
// written, and the line names -o; with -o . the folder is written all the
// same.
TEST(DatabaseFolder, WithoutOutputFolderIsRefused)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const Temp_folder dir;
    write_file(dir.path + "/RECORDS", "rec\n");
    write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
    write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {samples}));
    write_file(dir.path + "/rec.atr", mit_annotation_bytes(mit_annotations));
    for (const std::string record : {"rec", "rec.hea", "./rec.hea"}) {
        const Result result = import_in(dir.path, record);
        EXPECT_EQ(result.err, "beat-amplitude-import: the current folder holds RECORDS, a database's list of "
                              "records: name a folder for the record's two files with -o DIR (-o rec)\n");
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(fs::exists(dir.path + "/100.qrs"));
        EXPECT_FALSE(fs::exists(dir.path + "/100_extracted.dat"));
    }
    expect_import(dir.path, "-o . rec.hea", ".", mit_beat_list, physical(samples, 200, 0));
}

} // namespace
