#include "resample.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <samplerate.h>

#include "messages.h"
#include "nearest_sample.h"
#include "polyphase.h"

namespace {

// Each beat moves to the sample nearest its time, and its time becomes that
// sample's.
void move_beats(Record& record, long long count)
{
    const long long last = count - 1;
    for (Record_beat& beat : record.beats) {
        // A beat in the last sample interval can round to just past the end.
        beat.sample = std::min(nearest_sample(beat.time, record.ticks_per_second, measurement_rate), last);
        // Its time is then its new sample's, so that the beat list's seconds
        // and sample agree.
        beat.time = beat.sample;
    }
    record.ticks_per_second = measurement_rate;
    record.rate = measurement_rate;
}

// The record held and converted whole by libsamplerate's best sinc
// converter, for a rate that is no ratio of small whole numbers to 360.
void resample_whole(Record& record, const std::string& path, long count)
{
    hold_samples(record);
    int error = 0;
    const std::unique_ptr<SRC_STATE, SRC_STATE* (*)(SRC_STATE*)> state(
        src_new(SRC_SINC_BEST_QUALITY, 1, &error), src_delete);
    if (state == nullptr) {
        throw Import_error(path + ": resampling failed: " + src_strerror(error));
    }
    // The signal, then zeros, as the converter itself would pad it, until
    // the count is reached: fed at once with an end, the converter can stop a
    // sample short of it.
    std::vector<float> converted(static_cast<std::size_t>(count));
    const std::vector<float> zeros(1024);
    const auto input = static_cast<long>(record.samples.size());
    long used = 0;
    long made = 0;
    long zeros_fed = 0;
    while (made < count && zeros_fed <= input + 65536) {
        const bool signal_left = used < input;
        SRC_DATA data{};
        data.data_in = signal_left ? record.samples.data() + used : zeros.data();
        data.input_frames = signal_left ? input - used : static_cast<long>(zeros.size());
        data.data_out = converted.data() + made;
        data.output_frames = count - made;
        data.src_ratio = measurement_rate / record.rate;
        error = src_process(state.get(), &data);
        if (error != 0) {
            throw Import_error(path + ": resampling failed: " + src_strerror(error));
        }
        if (data.input_frames_used == 0 && data.output_frames_gen == 0) {
            break;
        }
        (signal_left ? used : zeros_fed) += data.input_frames_used;
        made += data.output_frames_gen;
    }
    if (made < count) {
        throw Import_error(path + ": resampling failed: the converter stopped short");
    }
    record.samples = std::move(converted);
}

} // namespace

void stream_at_measurement_rate(Record& record, const std::string& path)
{
    const double ratio = measurement_rate / record.rate;
    if (src_is_valid_ratio(ratio) == 0) {
        throw Import_error(path + ": cannot resample from " + number_text(record.rate) +
                           " Hz; the import converts by a factor of 256 at most");
    }
    const long long input = record.stream_samples ? static_cast<long long>(record.sample_count)
                                                  : static_cast<long long>(record.samples.size());
    const long long count = whole_samples(input, record.rate, measurement_rate);
    if (count < 1) {
        throw Import_error(path + ": too short to resample");
    }
    std::optional<Polyphase> filter = polyphase_between(record.rate, measurement_rate);
    if (!filter) {
        resample_whole(record, path, static_cast<long>(count));
    } else {
        // The input as it comes, from the record's own stream or from the
        // samples it holds.
        std::function<void(const Sample_blocks& take)> source = std::move(record.stream_samples);
        if (!source) {
            source = [samples = std::move(record.samples)](const Sample_blocks& take) {
                take({samples.size(), samples.data()});
            };
        }
        record.samples.clear();
        record.sample_count = static_cast<std::size_t>(count);
        record.stream_samples = [filter = std::move(*filter), source = std::move(source),
                                 count](const Sample_blocks& take) { convert(filter, source, count, take); };
    }
    move_beats(record, count);
}

void resample_to_measurement_rate(Record& record, const std::string& path)
{
    stream_at_measurement_rate(record, path);
    hold_samples(record);
}
