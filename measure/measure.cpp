/*
 * Turns a record, or a folder of text inputs, into the report of its beats' differences. Either
 * way the beats become a Point_samples, the signal is passed through it once, and report_of then
 * walks the beats in list order to write a line for each one inside the signal. The two paths
 * differ in where beats and samples come from and in how a beat's own line is made, which each
 * hands to report_of as a callable. The description is made last, from the finished report.
 */
#include "measure.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include <sys/stat.h>

#include "beat_list.h"
#include "difference_text.h"
#include "inputs_writer.h"
#include "messages.h"
#include "point_samples.h"
#include "sample_kernels.h"
#include "signal_file.h"

namespace {

constexpr const char* beat_list_file = "100.qrs";
constexpr const char* signal_file = "100_extracted.dat";

std::string in_folder(const std::string& folder, const char* name)
{
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The beat as beat-amplitude reads the importer's line of it: the sample, its
// fifth column, read as a 32-bit number, whose bound stands for one beyond.
// Such a beat lies outside any signal that fits in memory.
Beats beat_as_read(const Record_beat& beat)
{
    constexpr long long low = std::numeric_limits<std::int32_t>::min();
    constexpr long long high = std::numeric_limits<std::int32_t>::max();
    Beats read;
    // A sample of 3000000000 becomes 2147483647 and one that fits is unchanged; a plain cast would
    // turn 4294967396 into 100, which may well lie inside the signal.
    read.position = static_cast<std::int32_t>(std::clamp(beat.sample, low, high));
    return read;
}

std::string outside_message(const std::string& record, const Point_samples& points, std::size_t k,
                            long long sample)
{
    return record + ": beat " + std::to_string(k + 1) + " at sample " + std::to_string(sample) +
           " is measured at samples " + std::to_string(early_index(points.beats[k])) + " and " +
           std::to_string(late_index(points.beats[k])) + ", outside the " +
           std::to_string(points.sample_count) + " samples of its signal";
}

// The report of the beats taken, and the lines of those measured; a beat
// outside the signal is left out with `all`, and is an error without.
template <typename Beat_line>
Measurement report_of(const Measure_request& request, const std::string& record, const Point_samples& points,
                      const Beat_line& beat_line)
{
    Measurement measurement;
    Difference_texts texts;
    measurement.report.reserve(points.beats.size() * 10);
    for (std::size_t k = 0; k < points.beats.size(); ++k) {
        // Tested before the samples are read: early[k] and late[k] hold a real sample only where
        // the point was met, and 0 otherwise.
        if (!is_inside(points, k)) {
            if (!request.all) {
                throw Import_error(outside_message(record, points, k, points.beats[k].position));
            }
            ++measurement.left_out;
            continue;
        }
        append_difference_text(texts, points.early[k] - points.late[k], measurement.report);
        measurement.report += '\n';
        // The extra line is made only for a beat that reached the report, so the two texts keep
        // the same beats in the same order.
        if (request.beat_lines) {
            beat_line(k, measurement.beat_lines);
        }
    }
    return measurement;
}

// A value of the description on a line of its own, whatever bytes the
// record gave it.
void append_line(std::string& text, const char* key, const std::string& value)
{
    text += key;
    text += ": ";
    // Control bytes become '?', so a line break in a value can't start a false line. The unsigned
    // cast keeps UTF-8 bytes: 0xC3 as a signed char is -61, which would count as below a blank.
    for (const char c : value) {
        text += static_cast<unsigned char>(c) < ' ' || c == '\x7f' ? '?' : c;
    }
    text += '\n';
}

std::string description_of(const Measure_request& request, const std::string& record,
                           const Measurement& measurement, const Record* read)
{
    std::string text;
    append_line(text, "record", record);
    append_line(text, "signal", read != nullptr ? read->signal_name : signal_file);
    append_line(text, "signal number", read != nullptr ? std::to_string(read->signal_number) : "1");
    append_line(text, "unit", read != nullptr ? read->unit : "");
    append_line(text, "rate", number_text(measurement_rate) + " Hz");
    append_line(text, "resampled",
                read != nullptr && read->recorded_rate != 0
                    ? "from " + number_text(read->recorded_rate) + " Hz"
                    : "no");
    append_line(text, "beats", read != nullptr ? read->beat_source : in_folder(record, beat_list_file));
    // Each measured beat adds exactly one line break to the report, so counting them gives the
    // number measured: 2000 beats with 3 left out give 1997.
    const auto measured =
        static_cast<std::size_t>(std::count(measurement.report.begin(), measurement.report.end(), '\n'));
    append_line(text, "measured",
                request.all ? "every beat: " + std::to_string(measured) + " (" +
                                  std::to_string(measurement.left_out) + " left out)"
                            : "the first 1000 beats: " + std::to_string(measured));
    append_line(text, "program", "beat-amplitude-measure " BEAT_AMPLITUDE_VERSION);
    return text;
}

// A folder of the two inputs, read as beat-amplitude reads them; with `all`,
// every line of the beat list.
Measurement measure_folder(const Measure_request& request)
{
    const std::string beats_path = in_folder(request.folder, beat_list_file);
    const std::string signal_path = in_folder(request.folder, signal_file);
    std::vector<Beats> beats;
    std::vector<std::string> lines;
    // The lines are collected only when they are wanted; otherwise `lines` stays empty, and the
    // callable that indexes it below is not called. An empty error string means success.
    std::string error = read_beat_list(beats_path.c_str(), beats,
                                       request.all ? std::numeric_limits<std::size_t>::max() : max_beats,
                                       request.beat_lines ? &lines : nullptr);
    if (!error.empty()) {
        throw Import_error(error);
    }
    Point_samples points = points_of(std::move(beats));
    std::vector<float> signal;
    error = read_signal(signal_path.c_str(), signal, fastest_kernel());
    if (!error.empty()) {
        throw Import_error(error);
    }
    take_read_samples(points, signal);
    // The beat list's path is passed as the record, so an error about a beat names the file it
    // came from.
    Measurement measurement =
        report_of(request, beats_path, points, [&lines](std::size_t k, std::string& text) {
            text += lines[k];
            text += '\n';
        });
    if (request.describe) {
        measurement.description = description_of(request, request.folder, measurement, nullptr);
    }
    return measurement;
}

Measurement measure_record(const Measure_request& request)
{
    const Record record = read_requested_record(request.record);
    const std::size_t count = request.all ? record.beats.size() : std::min(record.beats.size(), max_beats);
    std::vector<Beats> beats(count);
    for (std::size_t k = 0; k < count; ++k) {
        beats[k] = beat_as_read(record.beats[k]);
        // Clamping changed the position only if the sample doesn't fit in 32 bits. Without `all`
        // that is an error at once; with it the beat goes on, to be left out by report_of.
        if (!request.all && beats[k].position != record.beats[k].sample) {
            throw Import_error(request.record.record + ": beat " + std::to_string(k + 1) + " at sample " +
                               std::to_string(record.beats[k].sample) + " is out of range");
        }
    }
    Point_samples points = points_of(std::move(beats));
    // A record either streams its signal in blocks or holds it in `samples`, which is then taken
    // as one block.
    if (record.stream_samples) {
        record.stream_samples([&points](const Sample_block& block) { take_block(points, block); });
    } else {
        take_block(points, {record.samples.size(), record.samples.data()});
    }
    Measurement measurement =
        report_of(request, request.record.record, points, [&record](std::size_t k, std::string& text) {
            append_beat_line(text, k + 1, record.beats[k], record.ticks_per_second);
        });
    // Made after report_of, since it counts the report's lines and the beats left out.
    if (request.describe) {
        measurement.description = description_of(request, request.record.record, measurement, &record);
    }
    return measurement;
}

} // namespace

bool is_text_folder(const std::string& path)
{
    // Both calls fill the same `status`; && runs left to right, so S_ISDIR sees the folder's mode
    // before the second call overwrites it.
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           ::stat(in_folder(path, beat_list_file).c_str(), &status) == 0;
}

Measurement measure(const Measure_request& request)
{
    return request.folder.empty() ? measure_record(request) : measure_folder(request);
}
