// MIT records as a whole: multi-segment records of fixed and variable
// layout, links, a header's defaults and forms, the output folder, and a
// record named as the field's tools name it.
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "import_check.h"
#include "mit_writer.h"
#ifdef BEAT_AMPLITUDE_FLAC
#include "mit_flac_writer.h"
#endif
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

std::vector<float> nans(std::size_t count)
{
    return std::vector<float>(count, std::numeric_limits<float>::quiet_NaN());
}

std::vector<float> joined(std::initializer_list<std::vector<float>> pieces)
{
    std::vector<float> all;
    for (const std::vector<float>& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

// A signal line with the samples' checksum and a description.
std::string signal_line(const std::string& file_format_gain, const std::vector<int>& samples,
                        const std::string& description)
{
    return file_format_gain + " 12 0 0 " + std::to_string(mit_checksum(samples)) + " 0 " + description + "\n";
}

// A multi-segment record of fixed layout: two signals in every segment,
// each segment in a format and gains of its own, with a null segment
// between them. The signal over the whole record, NaN over the gap, and the
// record's beats.
TEST(MitRecord, SegmentsOfAFixedLayout)
{
    const std::vector<int> first = wave(4000, 2047, 0, true);
    const std::vector<int> second = wave(4000, 2047, 1, true);
    const Temp_folder dir;
    write_file(dir.path + "/ms.hea", "ms/4 2 360 4000\nms_1 1000\n~ 500\nms_2 1500\nms_3 1000\n");
    write_file(dir.path + "/ms_1.hea", "ms_1 2 360 1000\n" +
                                           signal_line("ms_1.dat 212 200", part_of(first, 0, 1000), "I") +
                                           signal_line("ms_1.dat 212 100", part_of(second, 0, 1000), "II"));
    write_file(dir.path + "/ms_1.dat",
               mit_signal_bytes(212, {part_of(first, 0, 1000), part_of(second, 0, 1000)}));
    write_file(dir.path + "/ms_2.hea",
               "ms_2 2 360 1500\n" + signal_line("ms_2a.dat 16 400(5)", part_of(first, 1500, 1500), "I") +
                   signal_line("ms_2b.dat 16 400(5)", part_of(second, 1500, 1500), "II"));
    write_file(dir.path + "/ms_2a.dat", mit_signal_bytes(16, {part_of(first, 1500, 1500)}));
    write_file(dir.path + "/ms_2b.dat", mit_signal_bytes(16, {part_of(second, 1500, 1500)}));
    write_file(dir.path + "/ms_3.hea",
               "ms_3 2 360\n" + signal_line("ms_3.dat 212 200", part_of(first, 3000, 1000), "I") +
                   signal_line("ms_3.dat 212 50(-7)", part_of(second, 3000, 1000), "II"));
    write_file(dir.path + "/ms_3.dat",
               mit_signal_bytes(212, {part_of(first, 3000, 1000), part_of(second, 3000, 1000)}));
    write_file(dir.path + "/ms.atr", mit_annotation_bytes(mit_annotations));
    const std::vector<float> expected = joined({physical(part_of(second, 0, 1000), 100, 0), nans(500),
                                                physical(part_of(second, 1500, 1500), 400, 5),
                                                physical(part_of(second, 3000, 1000), 50, -7)});
    expect_import(dir.path, "-c 2 -o out ms", "out", mit_beat_list, expected);
    expect_import(dir.path, "-c II -o out ms", "out", mit_beat_list, expected);
}

// A multi-segment record of variable layout: a layout header lists every
// signal; the segments hold some of them each, in orders of their own. A
// signal is found in each by its description, and is NaN where a segment
// lacks it; -c counts the layout header's signals.
TEST(MitRecord, SegmentsOfAVariableLayout)
{
    const std::vector<int> lead_ii = wave(4000, 2047, 0, true);
    const std::vector<int> lead_v = wave(4000, 2047, 1, true);
    const std::vector<int> pleth = wave(4000, 2047, 2, true);
    const Temp_folder dir;
    write_file(dir.path + "/mv.hea",
               "mv/6 3 360 4000\nmv_layout 0\nmv_1 1200\n~ 400\nmv_2 700\nmv_3 700\nmv_4 1000\n");
    write_file(dir.path + "/mv_layout.hea",
               "mv_layout 3 360 0\n~ 0 200 12 0 0 0 0 II\n~ 0 200 12 0 0 0 0 V\n~ 0 200 12 0 0 0 0 PLETH\n");
    write_file(dir.path + "/mv_1.hea", "mv_1 2 360 1200\n" +
                                           signal_line("mv_1.dat 212 200", part_of(lead_v, 0, 1200), "V") +
                                           signal_line("mv_1.dat 212 100", part_of(lead_ii, 0, 1200), "II"));
    write_file(dir.path + "/mv_1.dat",
               mit_signal_bytes(212, {part_of(lead_v, 0, 1200), part_of(lead_ii, 0, 1200)}));
    write_file(dir.path + "/mv_2.hea",
               "mv_2 2 360 700\n" + signal_line("mv_2.dat 16 400", part_of(lead_ii, 1600, 700), "II") +
                   signal_line("mv_2.dat 16 200", part_of(pleth, 1600, 700), "PLETH"));
    write_file(dir.path + "/mv_2.dat",
               mit_signal_bytes(16, {part_of(lead_ii, 1600, 700), part_of(pleth, 1600, 700)}));
    write_file(dir.path + "/mv_3.hea",
               "mv_3 1 360 700\n" + signal_line("mv_3.dat 16 200", part_of(pleth, 2300, 700), "PLETH"));
    write_file(dir.path + "/mv_3.dat", mit_signal_bytes(16, {part_of(pleth, 2300, 700)}));
    write_file(dir.path + "/mv_4.hea",
               "mv_4 3 360 1000\n" + signal_line("mv_4.dat 212 200", part_of(pleth, 3000, 1000), "PLETH") +
                   signal_line("mv_4.dat 212 25(3)", part_of(lead_ii, 3000, 1000), "II") +
                   signal_line("mv_4.dat 212 200", part_of(lead_v, 3000, 1000), "V"));
    write_file(dir.path + "/mv_4.dat",
               mit_signal_bytes(212, {part_of(pleth, 3000, 1000), part_of(lead_ii, 3000, 1000),
                                      part_of(lead_v, 3000, 1000)}));
    write_file(dir.path + "/mv.atr",
               mit_annotation_bytes({{0, 1}, {300, 1}, {3000, 8, -1}, {3500, 34}, {3900, 1}}));
    const std::string beat_list =
        "1 N 0 0.000 0\n2 N 0 0.833 300\n3 A -1 8.333 3000\n4 e 0 9.722 3500\n5 N 0 10.833 3900\n";
    expect_import(dir.path, "-c II -o out mv", "out", beat_list,
                  joined({physical(part_of(lead_ii, 0, 1200), 100, 0), nans(400),
                          physical(part_of(lead_ii, 1600, 700), 400, 0), nans(700),
                          physical(part_of(lead_ii, 3000, 1000), 25, 3)}));
    expect_import(dir.path, "-c 2 -o out mv", "out", beat_list,
                  joined({physical(part_of(lead_v, 0, 1200), 200, 0), nans(1800),
                          physical(part_of(lead_v, 3000, 1000), 200, 0)}));
}

// Links as users make them: the record's folder and its header reached
// through links, and a link inside the folder that stays inside, which is
// followed.
TEST(MitRecord, FolderHeaderAndSignalThroughLinks)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const Temp_folder dir;
    fs::create_directories(dir.path + "/store/headers");
    fs::create_directories(dir.path + "/store/data");
    write_file(dir.path + "/store/headers/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
    write_file(dir.path + "/store/data/rec.dat", mit_signal_bytes(212, {samples}));
    write_file(dir.path + "/store/rec.atr", mit_annotation_bytes(mit_annotations));
    fs::create_symlink("headers/rec.hea", dir.path + "/store/rec.hea");
    fs::create_symlink("data/rec.dat", dir.path + "/store/rec.dat");
    fs::create_directory_symlink(dir.path + "/store", dir.path + "/view");
    expect_import(dir.path, "-o out view/rec.hea", "out", mit_beat_list, physical(samples, 200, 0));
}

// What a header's defaults mean: a sample count of 0 is none (the file's
// size gives it); format 8 starts from the ADC zero where no initial value
// is given; a checksum is compared modulo 65536, so that -1 and 65535 are
// the same. And forms that a header's lines may take: fields between tabs,
// a line that ends in CR LF, a skew of 0.
TEST(MitRecord, HeaderDefaults)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const std::vector<int> steps = wave(4000, 1000, 0, false);
    // A sum of -1: the second half the first's negation, one less at the end.
    std::vector<int> summing = samples;
    for (std::size_t i = 0; i < 2000; ++i) {
        summing[2000 + i] = -samples[i];
    }
    summing[3999] -= 1;
    ASSERT_EQ(mit_checksum(summing), -1);
    const struct {
        const char* name;
        std::string header;
        std::string bytes;
        std::vector<float> values;
    } cases[] = {
        {"sample count 0", "rec 1 360 0\nrec.dat 212\n", mit_signal_bytes(212, {samples}),
         physical(samples, 200, 0)},
        {"format 8 from the ADC zero", "rec 1 360 4000\nrec.dat 8 200 8 5\n",
         mit_signal_bytes(8, {steps}, {5}), physical(steps, 200, 5)},
        {"checksum -1", "rec 1 360 4000\nrec.dat 212 200 12 0 0 -1 0 ECG\n", mit_signal_bytes(212, {summing}),
         physical(summing, 200, 0)},
        {"checksum 65535", "rec 1 360 4000\nrec.dat 212 200 12 0 0 65535 0 ECG\n",
         mit_signal_bytes(212, {summing}), physical(summing, 200, 0)},
        {"tabs, CR LF, skew 0", "rec\t1 \t360\t4000\r\nrec.dat\t212:0\t100\r\n",
         mit_signal_bytes(212, {samples}), physical(samples, 100, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Temp_folder dir;
        write_file(dir.path + "/rec.hea", c.header);
        write_file(dir.path + "/rec.dat", c.bytes);
        write_file(dir.path + "/rec.atr", mit_annotation_bytes(mit_annotations));
        expect_import(dir.path, "-o out rec", "out", mit_beat_list, c.values);
    }
}

// Without -o, the current folder.
TEST(MitRecord, WritesToTheCurrentFolderByDefault)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea", "rec 1 360 4000\nrec.dat 212\n");
    write_file(dir.path + "/rec.dat", mit_signal_bytes(212, {samples}));
    write_file(dir.path + "/rec.atr", mit_annotation_bytes(mit_annotations));
    expect_import(dir.path, "rec.hea", ".", mit_beat_list, physical(samples, 200, 0));
}

// A record named as the field's tools name it, with and without its
// header's suffix, and with another annotator.
TEST(MitRecord, ByItsName)
{
    const Temp_folder dir;
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    lay_out_mit_record(dir.path + "/mitdb", "100", samples);
    // Beats of their own in the other annotator's file.
    write_file(dir.path + "/mitdb/100.qrs", mit_annotation_bytes({{7, 1}, {500, 5}}));
    const struct {
        const char* args;
        std::string beat_list;
    } cases[] = {{"mitdb/100", mit_beat_list},
                 {"mitdb/100.hea", mit_beat_list},
                 {"-a qrs mitdb/100", "1 N 0 0.019 7\n2 V 0 1.389 500\n"},
                 {"-a qrs mitdb/100.hea", "1 N 0 0.019 7\n2 V 0 1.389 500\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        expect_import(dir.path, std::string("-o out ") + c.args, "out", c.beat_list,
                      physical(samples, 200, 0));
    }
}

// A null signal (format 0) in a segment holds no samples: NaN over its
// segment, in a fixed layout and in a variable one.
TEST(MitRecord, NullSignalsOfASegmentAreMissingSamples)
{
    const std::vector<int> samples = wave(4000, 2047, 0, true);
    const Temp_folder dir;
    write_file(dir.path + "/fx.hea", "fx/3 1 360 4000\nfx_1 1000\nfx_null 1500\nfx_3 1500\n");
    write_file(dir.path + "/va.hea", "va/4 1 360 4000\nva_layout 0\nfx_1 1000\nfx_null 1500\nfx_3 1500\n");
    write_file(dir.path + "/va_layout.hea", "va_layout 1 360 0\n~ 0 200 12 0 0 0 0 II\n");
    write_file(dir.path + "/fx_1.hea",
               "fx_1 1 360 1000\n" + signal_line("fx_1.dat 16 200", part_of(samples, 0, 1000), "II"));
    write_file(dir.path + "/fx_1.dat", mit_signal_bytes(16, {part_of(samples, 0, 1000)}));
    write_file(dir.path + "/fx_null.hea", "fx_null 1 360 1500\n~ 0 200 12 0 0 0 0 II\n");
    write_file(dir.path + "/fx_3.hea",
               "fx_3 1 360 1500\n" + signal_line("fx_3.dat 16 200", part_of(samples, 2500, 1500), "II"));
    write_file(dir.path + "/fx_3.dat", mit_signal_bytes(16, {part_of(samples, 2500, 1500)}));
    write_file(dir.path + "/fx.atr", mit_annotation_bytes(mit_annotations));
    write_file(dir.path + "/va.atr", mit_annotation_bytes(mit_annotations));
    const std::vector<float> expected = joined({physical(part_of(samples, 0, 1000), 200, 0), nans(1500),
                                                physical(part_of(samples, 2500, 1500), 200, 0)});
    expect_import(dir.path, "-o out fx", "out", mit_beat_list, expected);
    expect_import(dir.path, "-c II -o out va", "out", mit_beat_list, expected);
}

#ifdef BEAT_AMPLITUDE_FLAC
// A skewed FLAC signal whose stream holds samples past the record's frames:
// its checksum is that of the record's frames of the stream, no more.
TEST(MitRecord, ChecksumOfASkewedFlacSignalOverTheRecordsFrames)
{
    const std::vector<int> in_file = wave(4002, 32767, 0, true);
    const std::vector<int> summed(in_file.begin(), in_file.begin() + 4000);
    const std::vector<int> samples(in_file.begin() + 2, in_file.end());
    const Temp_folder dir;
    write_file(dir.path + "/rec.hea",
               "rec 1 360 4000\nrec.dat 516:2 200 16 0 0 " + std::to_string(mit_checksum(summed)) + "\n");
    write_file(dir.path + "/rec.dat", mit_flac_bytes(16, {in_file}));
    write_file(dir.path + "/rec.atr", mit_annotation_bytes(mit_annotations));
    expect_import(dir.path, "-o out rec", "out", mit_beat_list, physical(samples, 200, 0));
}
#endif

} // namespace
