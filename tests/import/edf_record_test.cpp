// EDF+ and BDF+ files written with EDFlib: each signal exactly, signals at
// rates of their own, the user's beat texts and beats from their onsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <edflib.h>

#include "edf_writer.h"
#include "import_check.h"
#include "program_run.h"
#include "temp_folder.h"

namespace {

// An EDF+ or BDF+ file of two signals, imported signal by signal.
struct Edf_file {
    const char* name;
    const char* file;
    int filetype;
    int digital_max; // of a sample: 16 or 24 bits
    double physical_max;
    double physical_min;
    double gain;             // steps per physical unit
    const char* first_args;  // import the first signal
    const char* second_args; // the second, by number or by name
};

void PrintTo(const Edf_file& f, std::ostream* os)
{
    *os << f.name;
}

const Edf_file edf_files[] = {
    // A quarter of a microvolt per step: 8191.75 - -8192 over 65535 steps,
    // which EDFlib's conversion gives exactly.
    {"EdfPlusWithScaledSamples", "rec.edf", EDFLIB_FILETYPE_EDFPLUS, 32767, 8191.75, -8192, 4,
     "-b R-wave=N -o out rec.edf", "-c 2 -b R-wave=N -o out rec.edf"},
    {"BdfPlusWith24BitSamples", "rec.bdf", EDFLIB_FILETYPE_BDFPLUS, 8388607, 8388607, -8388608, 1,
     "-o out -b R-wave=N rec.bdf", "-o out -b R-wave=N -c 'ECG II' rec.bdf"},
};

class EdfFiles : public testing::TestWithParam<Edf_file> {};

TEST_P(EdfFiles, EachSignalExactly)
{
    const Edf_file& f = GetParam();
    const std::vector<int> first = wave(4320, f.digital_max, 0, true);
    const std::vector<int> second = wave(4320, f.digital_max, 2, true);
    const Temp_folder dir;
    write_edf(dir.path + "/" + f.file, f.filetype, 360, {first, second}, edf_annotations, f.physical_max,
              f.physical_min);
    expect_import(dir.path, f.first_args, "out", edf_beat_list, physical(first, f.gain, 0));
    expect_import(dir.path, f.second_args, "out", edf_beat_list, physical(second, f.gain, 0));
}

INSTANTIATE_TEST_SUITE_P(Files, EdfFiles, testing::ValuesIn(edf_files), testing::PrintToStringParamName());

// Signals at rates of their own: the chosen one's is the record's, and the
// beats fall on its samples.
TEST(EdfRecord, SignalsAtRatesOfTheirOwn)
{
    const std::vector<int> fast = wave(5000, 32767, 0, true);
    const std::vector<int> ecg = wave(3600, 32767, 1, true);
    const Temp_folder dir;
    write_edf(dir.path + "/rec.edf", EDFLIB_FILETYPE_EDFPLUS, 500, {fast, ecg}, {{1000, "N"}, {2500, "V"}},
              8191.75, -8192);
    expect_import(dir.path, "-c 2 -o out rec.edf", "out", "1 N 0 2.000 720\n2 V 0 5.000 1800\n",
                  physical(ecg, 4, 0));
}

// Without -b, "R-wave" is not a beat; with it, its beats get their own label,
// and a standard label can be given another. The last '=' starts the label,
// so that a text may hold one.
TEST(EdfRecord, BeatTextsOfTheUsersChoice)
{
    const std::vector<int> samples = wave(4320, 32767, 0, true);
    const Temp_folder dir;
    std::vector<Edf_annotation> annotations = edf_annotations;
    annotations.push_back({3500, "QRS=1"});
    write_edf(dir.path + "/rec.edf", EDFLIB_FILETYPE_EDFPLUS, 360, {samples}, annotations, 8191.75, -8192);
    const std::vector<float> values = physical(samples, 4, 0);
    expect_import(dir.path, "-o out rec.edf", "out",
                  "1 N 0 0.000 0\n2 N 0 0.278 100\n3 V 0 0.333 120\n4 A 0 5.556 2000\n5 N 0 11.111 4000\n",
                  values);
    expect_import(
        dir.path, "-b R-wave -b 'Sleep stage W=W' -b A=SV -b QRS=1=Q -o out rec.edf", "out",
        "1 N 0 0.000 0\n2 N 0 0.278 100\n3 V 0 0.333 120\n4 R-wave 0 2.778 1000\n5 SV 0 5.556 2000\n"
        "6 W 0 8.333 3000\n7 Q 0 9.722 3500\n8 N 0 11.111 4000\n",
        values);
}

// A beat's sample is its onset's, rounded; one in the signal's last
// half-sample is the last sample's. The beats go in the order of their
// onsets, also where two written out of order round to one sample.
TEST(EdfRecord, BeatSamplesFromTheirOnsets)
{
    const Temp_folder dir;
    write_edf(dir.path + "/rec.edf", EDFLIB_FILETYPE_EDFPLUS, 360, {wave(3600, 32767, 0, true)},
              {{0, "N"}, {4.32, "V"}, {3.6, "A"}, {3599.6, "V"}}, 8191.75, -8192);
    const Result result = import_in(dir.path, "-o out rec.edf");
    ASSERT_EQ(result.err, "");
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(read_file(dir.path + "/out/100.qrs"),
              "1 N 0 0.000 0\n2 A 0 0.010 4\n3 V 0 0.012 4\n4 V 0 9.999 3599\n");
}

// An EDF+ (BDF+ where `sample_bytes` is 3) file written here field by
// field, of two data records of a second: an ECG signal of 360 samples a
// second, `samples`, whose header gives the digital range -100 to 100 for
// the physical -25 to 25 (0.25 a step), and a beat half a second in.
std::string edf_bytes_of_range(const std::vector<int>& samples, std::size_t sample_bytes)
{
    const bool bdf = sample_bytes == 3;
    const auto field = [](std::string text, std::size_t size) {
        text.resize(size, ' ');
        return text;
    };
    const auto fields = [&](const std::string& ecg, const std::string& annotations, std::size_t size) {
        return field(ecg, size) + field(annotations, size);
    };
    std::string bytes = (bdf ? std::string("\xff"
                                           "BIOSEMI")
                             : field("0", 8)) +
                        field("X X X X", 80) + field("Startdate 01-JAN-2000 X X X", 80) + "01.01.0000.00.00" +
                        field("768", 8) + field(bdf ? "BDF+C" : "EDF+C", 44) + field("2", 8) + field("1", 8) +
                        field("2", 4);
    const std::string lowest = bdf ? "-8388608" : "-32768";
    const std::string highest = bdf ? "8388607" : "32767";
    bytes += fields("ECG", bdf ? "BDF Annotations" : "EDF Annotations", 16) + fields("", "", 80) +
             fields("uV", "", 8) + fields("-25", "-1", 8) + fields("25", "1", 8) + fields("-100", lowest, 8) +
             fields("100", highest, 8) + fields("", "", 80) + fields("360", "16", 8) + fields("", "", 32);
    for (std::size_t k = 0; k < 2; ++k) {
        for (std::size_t i = 0; i < 360; ++i) {
            const auto value = static_cast<std::uint32_t>(samples[k * 360 + i]);
            for (std::size_t b = 0; b < sample_bytes; ++b) {
                bytes += static_cast<char>(value >> (8 * b) & 0xffU);
            }
        }
        std::string annotation = "+" + std::to_string(k) + "\x14\x14" + std::string(1, '\0');
        if (k == 0) {
            annotation += "+0.5\x14N\x14" + std::string(1, '\0');
        }
        annotation.resize(16 * sample_bytes, '\0');
        bytes += annotation;
    }
    return bytes;
}

// Samples that lie outside the header's digital range, as real files hold
// them, keep their stored values through the header's linear map: EDFlib's
// reading would set them to the range's ends.
TEST(EdfRecord, SamplesOutsideTheDigitalRangeKeepTheirValues)
{
    for (const std::size_t sample_bytes : {std::size_t{2}, std::size_t{3}}) {
        SCOPED_TRACE(sample_bytes == 2 ? "EDF+" : "BDF+");
        const int scale = sample_bytes == 2 ? 1 : 1000;
        std::vector<int> samples(720);
        std::vector<float> expected;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            samples[i] = (static_cast<int>(i * 37 % 1001) - 500) * scale;
            expected.push_back(static_cast<float>(samples[i] * 0.25));
        }
        const Temp_folder dir;
        write_file(dir.path + "/rec.edf", edf_bytes_of_range(samples, sample_bytes));
        expect_import(dir.path, "-o out rec.edf", "out", "1 N 0 0.500 180\n", expected);
    }
}

// An EDF+ file of annotations alone (ten seconds of them, with a beat's
// text) holds no signal to measure, and says so; no number of -c finds one.
TEST(EdfRecord, AnnotationsAloneAreNoSignal)
{
    const auto field = [](std::string text, std::size_t size) {
        text.resize(size, ' ');
        return text;
    };
    std::string bytes = field("0", 8) + field("X X X X", 80) + field("Startdate 01-JAN-2000 X X X", 80) +
                        "01.01.0000.00.00" + field("512", 8) + field("EDF+C", 44) + field("1", 8) +
                        field("10", 8) + field("1", 4) + field("EDF Annotations", 16) + field("", 80) +
                        field("", 8) + field("-1", 8) + field("1", 8) + field("-32768", 8) +
                        field("32767", 8) + field("", 80) + field("30", 8) + field("", 32);
    std::string annotations = "+0\x14\x14" + std::string(1, '\0') + "+0.5\x14N\x14" + std::string(1, '\0');
    annotations.resize(60, '\0');
    bytes += annotations;
    const Temp_folder dir;
    write_file(dir.path + "/notes.edf", bytes);
    for (const char* const options : {"", "-c 2 "}) {
        const Result result = import_in(dir.path, std::string(options) + "-o out notes.edf");
        EXPECT_EQ(
            result.err,
            "beat-amplitude-import: notes.edf: holds no signal to measure, only annotations or nothing\n");
        EXPECT_EQ(result.status, 1);
    }
}

} // namespace
