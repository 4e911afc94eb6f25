/*
 * Writes two kinds of long record: a one-signal EDF+ or BDF+ file through EDFlib, and a
 * multi-segment MIT record made of separate two-signal records under a common header. Fixed seeds
 * start the random state in both. The EDF writer sets the signal's parameters before the first
 * sample, then writes samples and lastly annotations, carrying one success flag through to the
 * close.
 */
#include "synthetic_records.h"

#include <stdexcept>
#include <vector>

#include <edflib.h>

#include "synthetic_mit.h"

void write_synthetic_edf(const std::string& path, int rate, long long seconds, bool bdf)
{
    std::uint64_t random = 7;
    const long long frames = seconds * rate;
    const std::vector<Mit_annotation> beats = synthetic_beats(rate, frames, random);
    // Beats as little as 0.7 s apart can exceed one per one-second data record, hence the several
    // annotation signals set below.
    const int handle =
        edfopen_file_writeonly(path.c_str(), bdf ? EDFLIB_FILETYPE_BDFPLUS : EDFLIB_FILETYPE_EDFPLUS, 1);
    if (handle < 0) {
        throw std::runtime_error(path + ": EDFlib cannot write it");
    }
    // 5 uV a unit, as the MIT records' 200 a millivolt.
    bool written =
        edf_set_samplefrequency(handle, 0, rate) == 0 && edf_set_digital_maximum(handle, 0, 2047) == 0 &&
        edf_set_digital_minimum(handle, 0, -2048) == 0 && edf_set_physical_maximum(handle, 0, 10235) == 0 &&
        edf_set_physical_minimum(handle, 0, -10240) == 0 &&
        edf_set_physical_dimension(handle, 0, "uV") == 0 && edf_set_label(handle, 0, "ECG I") == 0 &&
        edf_set_number_of_annotation_signals(handle, 4) == 0;
    // An hour of the signal at a time.
    const long long hour = 3600LL * rate;
    for (long long start = 0; written && start < frames; start += hour) {
        const std::vector<int> signal =
            synthetic_signals(beats, rate, start, std::min(hour, frames - start), random).front();
        // EDFlib takes one data record, here `rate` samples, per call. Each piece is a whole
        // number of seconds, so the last slice ends exactly at the signal's end.
        for (std::size_t at = 0; written && at < signal.size(); at += static_cast<std::size_t>(rate)) {
            std::vector<int> second(signal.begin() + static_cast<long>(at),
                                    signal.begin() + static_cast<long>(at) + rate);
            written = edfwrite_digital_samples(handle, second.data()) == 0;
        }
    }
    // Multiplying before dividing keeps the fraction of a second: sample 126 at 360 per second
    // gives 3500, or 0.35 s. The duration of -1 means none is given.
    for (const Mit_annotation& beat : beats) {
        // Onsets in units of 100 microseconds.
        written = written && edfwrite_annotation_latin1(handle, beat.sample * 10000 / rate, -1,
                                                        beat.code == 5 ? "V" : "N") == 0;
    }
    // The close stands first in the condition so that it also runs after a failed write.
    if (edfclose_file(handle) != 0 || !written) {
        throw std::runtime_error(path + ": EDFlib cannot write it");
    }
}

void write_synthetic_segments(const std::string& dir, const std::string& name, int segments,
                              long long segment_seconds, int format)
{
    constexpr int rate = 360;
    const long long frames = segment_seconds * rate;
    // The record line gives the segment count after the slash and the total length: 3 segments of
    // 10 s give "/3 2 360 10800".
    std::string header =
        name + "/" + std::to_string(segments) + " 2 360 " + std::to_string(frames * segments) + "\n";
    for (int s = 0; s < segments; ++s) {
        const std::string segment = name + "_" + std::to_string(s + 1);
        write_synthetic_mit(
            dir, {segment, segment + ".dat", format, rate, frames, true, static_cast<std::uint64_t>(s + 1)});
        header += segment + " " + std::to_string(frames) + "\n";
    }
    write_whole(dir + "/" + name + ".hea", header);
    std::uint64_t random = 11;
    write_whole(dir + "/" + name + ".atr",
                mit_annotation_bytes(synthetic_beats(rate, frames * segments, random)));
}
