// The usage text: on standard output for -h and --help, and a full disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "import_check.h"
#include "program_run.h"
#include "temp_folder.h"

namespace {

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

} // namespace
