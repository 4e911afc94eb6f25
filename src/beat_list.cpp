/*
 * Turns a text file of beats into records. A callback splits, checks and stores one line at a
 * time; the first bad line ends the reading, and beats stored before it stay in the vector.
 */
#include "beat_list.h"

#include "line_reader.h"
#include "messages.h"
#include "parse_number.h"
#include "split.h"

namespace {

constexpr std::size_t block_size = std::size_t{64} * 1024;

} // namespace

std::string columns_message(std::size_t columns)
{
    return std::to_string(columns) + (columns == 1 ? " column" : " columns") + ", expected at least " +
           std::to_string(columns_needed) + " separated by spaces";
}

std::string read_beat_list(const char* name, std::vector<Beats>& beats_vector, std::size_t limit,
                           std::vector<std::string>* lines)
{
    // Refusing a line makes read_lines stop and return an empty string, so the reason is carried
    // out here.
    std::string error;
    std::string read_error = read_lines(name, block_size, [&](std::string_view line) {
        std::vector<std::string> v;
        split(std::string(line), " ", v);
        const std::size_t line_number = beats_vector.size() + 1;
        if (v.size() < columns_needed) {
            error = line_message(name, line_number, columns_message(v.size()));
            return false;
        }
        // A position beyond 32 bits would otherwise be measured at the bound.
        const Column_number position = read_column_number(v[4]);
        if (!position.in_range) {
            error = line_message(name, line_number,
                                 "position " + std::string(position.written) + " is out of range");
            return false;
        }
        Beats beat;
        beat.position = position.value;
        beat.col2 = parse_column(v[2]);
        beat.col0 = parse_column(v[0]);
        beats_vector.push_back(beat);
        if (lines != nullptr) {
            lines->emplace_back(line);
        }
        return beats_vector.size() < limit;
    });
    // At most one is set: reading can fail only while no line has been refused.
    return read_error.empty() ? error : read_error;
}
