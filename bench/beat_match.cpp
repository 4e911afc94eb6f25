/*
 * Pairs two ascending lists of beat positions in one forward pass, then turns the counts into
 * percentages and offset quantiles. match_beats fills a Beat_match for one record, and add_match
 * pools several by summing counts and joining offsets. Figures taken from a pooled total therefore
 * weigh beats, not records, equally.
 */
#include "beat_match.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

Beat_match match_beats(const std::vector<long long>& reference, const std::vector<long long>& found,
                       long long window)
{
    Beat_match match;
    std::size_t r = 0;
    std::size_t f = 0;
    while (r < reference.size() && f < found.size()) {
        const long long offset = found[f] - reference[r];
        // A beat found matches none where it lies before the window, or where
        // the next one found is nearer this reference beat; a reference beat,
        // where it lies before the window, or where the next reference beat is
        // nearer the beat found.
        const bool found_unmatched =
            offset < -window || (offset <= window && f + 1 < found.size() &&
                                 std::llabs(found[f + 1] - reference[r]) < std::llabs(offset));
        // The strict comparison keeps the earlier pair on a tie. With window 54, reference 100 and
        // found 60 then 98, 60 is a false positive because 98 is nearer, and 98 matches with
        // offset 2.
        const bool reference_unmatched =
            offset > window ||
            (r + 1 < reference.size() && std::llabs(found[f] - reference[r + 1]) < std::llabs(offset));
        // Where both flags hold, only the found beat is dropped; the reference beat is tried again
        // against the next one.
        if (found_unmatched) {
            ++match.false_positives;
            ++f;
        } else if (reference_unmatched) {
            ++match.false_negatives;
            ++r;
        } else {
            ++match.true_positives;
            match.offsets.push_back(std::llabs(offset));
            ++r;
            ++f;
        }
    }
    // At most one list still has beats here, and none of them can match.
    match.false_negatives += static_cast<long long>(reference.size() - r);
    match.false_positives += static_cast<long long>(found.size() - f);
    return match;
}

void add_match(Beat_match& total, const Beat_match& record)
{
    total.true_positives += record.true_positives;
    total.false_negatives += record.false_negatives;
    total.false_positives += record.false_positives;
    total.offsets.insert(total.offsets.end(), record.offsets.begin(), record.offsets.end());
}

namespace {

double percent(long long part, long long whole)
{
    return whole == 0 ? 100.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

} // namespace

double sensitivity(const Beat_match& match)
{
    return percent(match.true_positives, match.true_positives + match.false_negatives);
}

double positive_predictivity(const Beat_match& match)
{
    return percent(match.true_positives, match.true_positives + match.false_positives);
}

long long offset_quantile(const Beat_match& match, double fraction)
{
    if (match.offsets.empty()) {
        return 0;
    }
    std::vector<long long> sorted = match.offsets;
    std::sort(sorted.begin(), sorted.end());
    // Ranks count from 1: 0.5 of 5 offsets gives ceil(2.5) = 3, so index 2. The clamp below keeps
    // a fraction of 0 from wrapping the index.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::min(sorted.size(), std::max<std::size_t>(rank, 1)) - 1];
}
