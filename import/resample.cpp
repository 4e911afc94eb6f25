#include "resample.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <samplerate.h>

void resample_to_measurement_rate(Record& record, const std::string& path)
{
    const double ratio = measurement_rate / record.rate;
    if (src_is_valid_ratio(ratio) == 0) {
        throw Import_error(path + ": cannot resample from " + number_text(record.rate) +
                           " Hz; libsamplerate converts by a factor of 256 at most");
    }
    const auto count = static_cast<long>(std::floor(static_cast<double>(record.samples.size()) * ratio));
    if (count < 1) {
        throw Import_error(path + ": too short to resample");
    }
    std::vector<float> converted(static_cast<std::size_t>(count));
    SRC_DATA data{};
    data.data_in = record.samples.data();
    data.input_frames = static_cast<long>(record.samples.size());
    data.data_out = converted.data();
    data.output_frames = count;
    data.end_of_input = 1;
    data.src_ratio = ratio;
    const int error = src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
    if (error != 0) {
        throw Import_error(path + ": resampling failed: " + src_strerror(error));
    }
    converted.resize(static_cast<std::size_t>(data.output_frames_gen));
    record.samples = std::move(converted);
    record.rate = measurement_rate;
    const auto last = static_cast<long long>(record.samples.size()) - 1;
    for (Beat& beat : record.beats) {
        // A beat in the last sample interval can round to just past the end.
        beat.sample = std::min(std::llround(beat.seconds * measurement_rate), last);
    }
}
