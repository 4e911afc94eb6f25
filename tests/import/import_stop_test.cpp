// Stop signals while the pair is put in place, and ones the caller ignores.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "import_check.h"
#include "program_run.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A stop signal at each step of putting the pair in place, with the
// exchange of two names and without it: the signal waits until the new pair
// stands, then ends the import, and no temporary file is left.
TEST(StopSignals, AtEveryStepOfPuttingThePairInPlaceTheNewPairStandsWhole)
{
    const Temp_folder clean;
    lay_out_records(clean.path);
    ASSERT_EQ(import_in(clean.path, "-o new rec.hea").status, 0);
    const std::map<std::string, std::string> expected = {
        {"100.qrs", read_file(clean.path + "/new/100.qrs")},
        {"100_extracted.dat", read_file(clean.path + "/new/100_extracted.dat")}};
    const struct {
        const char* knobs;
        int renames;
    } modes[] = {{"", 2}, {"SHIM_REFUSE_EXCHANGE=1 ", 6}};
    for (const auto& mode : modes) {
        for (int step = 1; step <= mode.renames; ++step) {
            const std::string knobs = mode.knobs + std::string("SHIM_STOP_AT_RENAME=") + std::to_string(step);
            SCOPED_TRACE(knobs);
            const Temp_folder dir;
            lay_out_records(dir.path);
            const Result result = import_in(dir.path, "-o out rec.hea", with_stop(knobs));
            EXPECT_EQ(result.err, "");
            EXPECT_EQ(result.status, 128 + SIGTERM);
            std::map<std::string, std::string> out;
            for (const fs::directory_entry& entry : fs::directory_iterator(dir.path + "/out")) {
                out[entry.path().filename().string()] = read_file(entry.path().string());
            }
            EXPECT_TRUE(out == expected) << "not the new pair alone";
        }
    }
}

// A stop signal that the caller ignores (nohup ignores SIGHUP) stays
// ignored: the import goes on and puts the pair in place. Not under
// timeout(1), which would catch the signal itself.
TEST(StopSignals, IgnoredByTheCallerStayIgnored)
{
    const Temp_folder clean;
    lay_out_records(clean.path);
    ASSERT_EQ(import_in(clean.path, "-o new rec.hea").status, 0);
    const Temp_folder dir;
    lay_out_records(dir.path);
    const Result result = run_in(dir.path, "trap '' TERM; " + with_stop("SHIM_STOP_AT_WRITE=1") +
                                               shell_quoted(IMPORT_PROGRAM) + " -o out rec.hea");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string out = dir.path + "/out";
    const std::string expected = clean.path + "/new";
    for (const char* name : {"/100.qrs", "/100_extracted.dat"}) {
        EXPECT_EQ(read_file(out + name), read_file(expected + name)) << name;
    }
}

} // namespace
