// A day's record of each kind imports in an address space far smaller than
// its signal: the signal is read, and written, a block at a time.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "address_sanitizer.h"
#include "import_check.h"
#include "synthetic_mit.h"
#include "synthetic_records.h"
#include "temp_folder.h"

namespace {

constexpr long long day = 24LL * 3600;

struct Day_record {
    const char* kind;
    int limit_kib; // of the import's address space
    // Writes the record into the folder; returns the import's argument.
    std::function<std::string(const std::string& dir)> write;
};

const Day_record day_records[] = {
    {"mit_212", 49152,
     [](const std::string& dir) {
         write_synthetic_mit(dir, {"day", "day.dat", 212, 360, day * 360});
         return std::string("day");
     }},
    {"edf_plus", 102400,
     [](const std::string& dir) {
         write_synthetic_edf(dir + "/day.edf", 360, day);
         return std::string("day.edf");
     }},
    {"bdf_plus", 102400,
     [](const std::string& dir) {
         write_synthetic_edf(dir + "/day.bdf", 360, day, true);
         return std::string("day.bdf");
     }},
    {"segments_212", 49152,
     [](const std::string& dir) {
         write_synthetic_segments(dir, "day", 24, 3600);
         return std::string("day");
     }},
#ifdef BEAT_AMPLITUDE_FLAC
    {"flac_516", 49152,
     [](const std::string& dir) {
         write_synthetic_flac(dir, "day", day);
         return std::string("day");
     }},
#endif
};

class DayRecord : public testing::TestWithParam<Day_record> {};

// Within a limit of address space far below the signal held whole: 48 MiB
// for a plain MIT record, one of 24 one-hour segments or one in FLAC, or
// the EDF+ and BDF+ files' 100, most of it EDFlib's list of the day's
// annotations, 560 bytes each.
TEST_P(DayRecord, ImportsInLittleMemory)
{
    SKIP_UNDER_ADDRESS_SANITIZER();
    const Temp_folder dir;
    const std::string record = GetParam().write(dir.path);
    const Result result =
        import_in(dir.path, "-o out " + record, "ulimit -v " + std::to_string(GetParam().limit_kib) + ";");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, 0);
    const std::string lines = run_in(dir.path, "wc -l < out/100_extracted.dat").out;
    EXPECT_EQ(lines, std::to_string(day * 360) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Kinds, DayRecord, testing::ValuesIn(day_records),
                         [](const testing::TestParamInfo<Day_record>& param) { return param.param.kind; });

} // namespace
