// The README's importing commands, run as written.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "getline_reading.h"
#include "import_check.h"
#include "program_run.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The README's line that begins with `start`, run with sh in `dir` with the
// built programs first on the PATH.
Result run_readme_line(const std::string& dir, const std::string& start)
{
    // Stays empty when no line matches; when several do, the last one wins.
    std::string line;
    for (const std::string& candidate : getline_lines(read_file(README_PATH))) {
        if (candidate.rfind(start, 0) == 0) {
            line = candidate;
        }
    }
    // EXPECT rather than ASSERT, whose bare return would not compile in a function that returns a
    // Result; a missing line is reported and an empty script still runs.
    EXPECT_FALSE(line.empty()) << "no line beginning with " << start;
    // Run from a file, the README's own quotes and dollar signs reach sh without another layer of
    // quoting.
    write_file(dir + "/readme_line.sh", line + "\n");
    const std::string path = fs::path(IMPORT_PROGRAM).parent_path().string() + ":" +
                             fs::path(BEAT_AMPLITUDE_PROGRAM).parent_path().string();
    Result result = run_in(dir, "PATH=" + shell_quoted(path) + ":\"$PATH\" sh readme_line.sh");
    // Leaves the folder holding the record and what the command made, without the script.
    fs::remove(dir + "/readme_line.sh");
    return result;
}

TEST(Readme, FromAPhysioNetRecordToItsReport)
{
    const Temp_folder dir;
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    lay_out_mit_record(dir.path + "/mitdb", "100", samples);
    // The space that ends the prefix keeps a longer record name, such as mitdb/1000, from
    // matching.
    const Result result = run_readme_line(dir.path, "beat-amplitude-import -o mitdb-100 mitdb/100 ");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, expected_report(physical(samples, 200, 0), positions_in(mit_beat_list)));
}

TEST(Readme, ImportsAFolderOfRecordsIntoATree)
{
    const Temp_folder dir;
    const std::vector<int> first = wave(4000, 2047, 0, true);
    // Unlike the first record's wave, so that samples filed under the wrong record would show.
    const std::vector<int> second = wave(4000, 1000, 1, true);
    lay_out_mit_record(dir.path + "/mitdb", "100", first);
    lay_out_mit_record(dir.path + "/mitdb", "101", second);
    lay_out_mit_record(dir.path + "/mitdb", "102", second);
    // Without its annotations the third record cannot be imported, while its header and signal are
    // still there.
    fs::remove(dir.path + "/mitdb/102.atr");
    write_file(dir.path + "/mitdb/RECORDS", "100\n101\n102\n");
    const Result result = run_readme_line(dir.path, "while IFS= read -r name;");
    // Compared whole, so the two good records must print no error.
    EXPECT_EQ(result.err, "beat-amplitude-import: mitdb/102.atr: " + reason(ENOENT) + "\n");
    EXPECT_EQ(read_file(dir.path + "/tree/100/100.qrs"), mit_beat_list);
    expect_signal(dir.path + "/tree/100/100_extracted.dat", physical(first, 200, 0));
    // The output files are called 100 whatever the record; only the folder, here 101, tells them
    // apart.
    EXPECT_EQ(read_file(dir.path + "/tree/101/100.qrs"), mit_beat_list);
    expect_signal(dir.path + "/tree/101/100_extracted.dat", physical(second, 200, 0));
    // The failed import must not leave even an empty folder behind.
    EXPECT_FALSE(fs::exists(dir.path + "/tree/102"));
}

} // namespace
