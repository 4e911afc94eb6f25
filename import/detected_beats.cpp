#include "detected_beats.h"

#include <utility>
#include <vector>

#include "qrs_detector.h"

void detect_beats(Record& record, const std::string& path)
{
    hold_samples(record);
    const std::vector<long long> found = detect_qrs(record.samples, record.rate);
    if (found.empty()) {
        throw Import_error(path + ": the QRS detector found no beat: the signal is flat");
    }
    record.beats.clear();
    record.beats.reserve(found.size());
    for (const long long sample : found) {
        // The time of a beat is its sample's, as for an MIT record's.
        record.beats.push_back({sample, sample, detected_beat_label, 0});
    }
    record.ticks_per_second = record.rate;
}
