/*
 * Writes a test recording through EDFlib in the order the library needs: open, settings for each
 * signal, samples one data record at a time, annotations, close. The constants at the end pair
 * some annotations with the beat list expected from them.
 */
#include "edf_writer.h"

#include <algorithm>
#include <cmath>

#include <edflib.h>
#include <gtest/gtest.h>

void write_edf(const std::string& path, int filetype, int rate, const std::vector<std::vector<int>>& signals,
               const std::vector<Edf_annotation>& annotations, double physical_max, double physical_min)
{
    const bool bdf = filetype == EDFLIB_FILETYPE_BDFPLUS;
    const int handle = edfopen_file_writeonly(path.c_str(), filetype, static_cast<int>(signals.size()));
    ASSERT_GE(handle, 0);
    const std::size_t count = signals.front().size();
    std::vector<int> rates(signals.size());
    // A record lasts one second, so a signal's length relative to the first sets its rate: 2160
    // samples beside 4320 at 360 give 180. The first signal must not be empty, since its length is
    // the divisor.
    std::transform(signals.begin(), signals.end(), rates.begin(), [&](const std::vector<int>& signal) {
        return static_cast<int>(static_cast<std::size_t>(rate) * signal.size() / count);
    });
    for (int s = 0; s < static_cast<int>(signals.size()); ++s) {
        ASSERT_EQ(edf_set_samplefrequency(handle, s, rates[static_cast<std::size_t>(s)]), 0);
        ASSERT_EQ(edf_set_physical_maximum(handle, s, physical_max), 0);
        ASSERT_EQ(edf_set_physical_minimum(handle, s, physical_min), 0);
        // The full signed range of the format: 24 bits for BDF+, 16 for EDF+.
        ASSERT_EQ(edf_set_digital_maximum(handle, s, bdf ? 8388607 : 32767), 0);
        ASSERT_EQ(edf_set_digital_minimum(handle, s, bdf ? -8388608 : -32768), 0);
        ASSERT_EQ(edf_set_physical_dimension(handle, s, "uV"), 0);
        ASSERT_EQ(edf_set_label(handle, s, s == 0 ? "ECG I" : "ECG II"), 0);
    }
    // Room for several annotations in a second; EDFlib drops those that do
    // not fit.
    ASSERT_EQ(edf_set_number_of_annotation_signals(handle, 8), 0);
    for (std::size_t second = 0; second * static_cast<std::size_t>(rate) < count; ++second) {
        for (std::size_t s = 0; s < signals.size(); ++s) {
            // Each record takes a full `rates[s]` samples, so lengths must be whole seconds: 4320
            // at 360 fill 12 records.
            const auto start = signals[s].begin() + static_cast<long>(second) * rates[s];
            std::vector<int> samples(start, start + rates[s]);
            ASSERT_EQ(edfwrite_digital_samples(handle, samples.data()), 0);
        }
    }
    // `sample` is a double, so the division keeps its fraction: sample 100 at 360 per second
    // becomes 2778 units.
    for (const Edf_annotation& annotation : annotations) {
        // Onsets in units of 100 microseconds.
        const long long onset = std::llround(annotation.sample * 10000 / rate);
        ASSERT_EQ(edfwrite_annotation_latin1(handle, onset, -1, annotation.text), 0);
    }
    ASSERT_EQ(edfclose_file(handle), 0);
}

const std::vector<Edf_annotation> edf_annotations = {
    {0, "N"},
    {100, "N"},
    {120, "V"},
    {130, "Noise"},
    {1000, "R-wave"},
    {2000, "A"},
    {3000, "Sleep stage W"},
    {4000, "N"},
};

// Times are for 360 samples a second: 100 / 360 gives 0.278. R-wave comes out as N; Noise and
// Sleep stage W give no line and take no number.
const std::string edf_beat_list = "1 N 0 0.000 0\n"
                                  "2 N 0 0.278 100\n"
                                  "3 V 0 0.333 120\n"
                                  "4 N 0 2.778 1000\n"
                                  "5 A 0 5.556 2000\n"
                                  "6 N 0 11.111 4000\n";
