#include "run.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "beat_list.h"
#include "beats.h"
#include "messages.h"
#include "signal_file.h"

namespace {

constexpr const char* program_name = "beat-amplitude";
constexpr const char* beat_list_file = "100.qrs";
constexpr const char* signal_file = "100_extracted.dat";

// Every beat is checked before the report starts, so that a report is either
// complete or absent. Beat j stands on line j + 1 of the beat list.
std::string beat_outside_message(const std::vector<Beats>& beats_vector, std::size_t sample_count)
{
    const auto count = static_cast<std::int64_t>(sample_count);
    for (std::size_t j = 0; j < beats_vector.size(); ++j) {
        const std::int64_t early = early_index(beats_vector[j]);
        const std::int64_t late = late_index(beats_vector[j]);
        // The late point lies after the early one, so these two bounds decide.
        if (early < 0 || late >= count) {
            return line_message(beat_list_file, j + 1,
                                "beat at position " + std::to_string(beats_vector[j].position) +
                                    " is measured at samples " + std::to_string(early) + " and " +
                                    std::to_string(late) + ", outside the " + std::to_string(sample_count) +
                                    " samples of " + signal_file);
        }
    }
    return {};
}

// A missing input says where the two files come from, since a newcomer most
// often runs the program outside a record's folder (or with a record's name,
// which it ignores).
std::string with_missing_input_hint(const std::string& error, const char* name)
{
    if (error != std::string(name) + ": " + std::strerror(ENOENT)) {
        return error;
    }
    return error + " (" + program_name + " reads " + beat_list_file + " and " + signal_file +
           " in the current folder: run it in a record's folder, or make them there with "
           "beat-amplitude-import from an MIT or EDF+ record)";
}

} // namespace

int run(std::ostream& out, std::string& error_line, Sample_kernel kernel)
{
    std::vector<Beats> beats_vector;
    std::vector<float> signal;
    std::string error = with_missing_input_hint(read_beat_list(beat_list_file, beats_vector), beat_list_file);
    if (error.empty()) {
        error = with_missing_input_hint(read_signal(signal_file, signal, kernel), signal_file);
    }
    if (error.empty()) {
        error = beat_outside_message(beats_vector, signal.size());
    }
    if (!error.empty()) {
        error_line = std::string(program_name) + ": " + error + "\n";
        return 1;
    }
    for (const Beats& beat : beats_vector) {
        const float difference = signal[static_cast<std::size_t>(early_index(beat))] -
                                 signal[static_cast<std::size_t>(late_index(beat))];
        errno = 0;
        out << difference << std::endl;
        if (!out) {
            error_line = std::string(program_name) +
                         ": standard output: " + (errno != 0 ? std::strerror(errno) : "write error") + "\n";
            return 1;
        }
    }
    return 0;
}
