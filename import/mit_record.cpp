#include "mit_record.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include <sys/stat.h>

#include "input_file.h"
#include "messages.h"
#include "mit_annotations.h"
#include "mit_header.h"
#include "mit_signal.h"
#include "nearest_sample.h"
#include "sign_extend.h"

namespace {

// Annotation files are small; anything beyond this is not one.
constexpr std::uint64_t largest_text_file = 256U << 20U;

constexpr const char* header_suffix = ".hea";

bool exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether a signal file name leads to the header's folder or one below it:
// it is not absolute and has no ".." among its parts, so that a record
// cannot make the import read (and copy) a file elsewhere.
bool stays_in_folder(const std::string& name)
{
    if (name[0] == '/') {
        return false;
    }
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// The signal's place among the signals of its file: those on neighbouring
// lines of the header with the same file name, whose samples a frame
// interleaves, each signal's samples of the frame in turn. Throws where they
// cannot be read together.
Mit_signal signal_in_file(const Mit_header& header, std::size_t index, const std::string& header_path)
{
    const std::vector<Mit_signal_line>& lines = header.signals;
    const Mit_signal_line& line = lines[index];
    std::size_t first = index;
    while (first > 0 && lines[first - 1].file_name == line.file_name) {
        --first;
    }
    std::size_t last = index;
    while (last + 1 < lines.size() && lines[last + 1].file_name == line.file_name) {
        ++last;
    }
    Mit_signal signal;
    signal.frame_size = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const Mit_signal_line& other = lines[i];
        const std::string at = line_message(header_path, other.line, "");
        if (const char* refusal = format_refusal(other.format)) {
            throw Import_error(at + "signal format " + std::to_string(other.format) + " " + refusal);
        }
        if (other.format != line.format || other.byte_offset != line.byte_offset) {
            throw Import_error(at + "the signals of " + line.file_name + " differ in format or byte offset");
        }
        if (other.samples_per_frame > std::numeric_limits<int>::max() - signal.frame_size) {
            throw Import_error(at + "too many samples in a frame");
        }
        if (i == index) {
            signal.first_in_frame = signal.frame_size;
            signal.index_in_file = static_cast<int>(i - first);
        }
        signal.frame_size += other.samples_per_frame;
    }
    if (line.file_name == "-") {
        throw Import_error(
            line_message(header_path, line.line, "a signal on standard input is not supported"));
    }
    if (!stays_in_folder(line.file_name)) {
        throw Import_error(
            line_message(header_path, line.line,
                         "signal file " + quoted(line.file_name) + " is outside the record's folder"));
    }
    signal.signals_in_file = static_cast<int>(last - first + 1);
    signal.folder = folder_of(header_path);
    signal.path = signal.folder + line.file_name;
    signal.format = line.format;
    signal.byte_offset = line.byte_offset;
    signal.samples_per_frame = line.samples_per_frame;
    signal.skew = line.skew;
    signal.gain = line.gain;
    signal.baseline = line.baseline;
    signal.initial_value = line.initial_value;
    return signal;
}

std::vector<std::string> descriptions_of(const Mit_header& header)
{
    std::vector<std::string> descriptions;
    for (const Mit_signal_line& line : header.signals) {
        descriptions.push_back(line.description);
    }
    return descriptions;
}

// Throws where the header gives the signal a checksum that is not its
// samples'.
void check_sum(const Mit_signal_line& line, const std::string& header_path, unsigned checksum)
{
    if (line.checksum.has_value() && static_cast<unsigned>(*line.checksum) % 0x10000U != checksum) {
        throw Import_error(line_message(header_path, line.line,
                                        "checksum " + std::to_string(*line.checksum) +
                                            " does not match the samples' " +
                                            std::to_string(sign_extend(checksum, 16))));
    }
}

// Throws where the signal's skew leaves none of the record's `frames` frames
// a sample: each would be missing.
void check_skew(const Mit_signal_line& line, const std::string& header_path, long long frames)
{
    if (line.skew >= frames) {
        throw Import_error(line_message(header_path, line.line,
                                        "a skew of " + std::to_string(line.skew) +
                                            " frames, as long as the record's " + std::to_string(frames) +
                                            " or longer"));
    }
}

// The samples of signal `index` of a single-segment record, checked against
// the header's checksum.
Mit_samples checked_samples(const Mit_header& header, std::size_t index, const std::string& header_path,
                            std::optional<long long> frame_count)
{
    const Mit_signal signal = signal_in_file(header, index, header_path);
    Mit_samples samples = reading(signal.path, [&] { return read_mit_signal(signal, frame_count); });
    const Mit_signal_line& line = header.signals[index];
    // Without the header's count, a FLAC signal's frames are those its file
    // holds after the skew: none is missing.
    if (frame_count.has_value() || is_streamed_format(line.format)) {
        check_skew(line, header_path, static_cast<long long>(samples.values.size()) / line.samples_per_frame);
    }
    check_sum(line, header_path, samples.checksum);
    return samples;
}

// The chosen signal's samples, and its samples in a frame: held, or where
// `stream` is set, passed on by it a block at a time.
struct Chosen_signal {
    std::vector<float> values;
    int samples_per_frame = 1;
    // The signal's place, name and units in the header that defines it.
    std::size_t index = 0;
    std::string name;
    std::string units;
    long long count = 0; // of the samples
    std::function<void(const Sample_blocks& take)> stream;
};

// More samples than any record that fits in memory holds: a header that
// counts more is refused before any room is taken.
constexpr long long largest_sample_count = 1LL << 40;

// One segment of a multi-segment record as it is read: its samples of the
// chosen signal, NaN where it has none (no `part`).
struct Segment_piece {
    long long samples = 0;
    std::optional<Mit_header> part;
    std::size_t found = 0; // the signal's index in `part`
    std::string path;      // of the segment's header
    long long frames = 0;
};

// Passes a segment's samples on. Codes come with a table of their values
// that is the segment's own, made for its gain and baseline and gone with
// it: each table is copied into one of two that last the whole record, the
// other than the last where it differs from it, so that a table's address
// names its values for the whole record.
struct Segment_tables {
    std::vector<float> tables[2];
    int current = -1;
    const std::vector<float>& kept(const std::vector<float>& table)
    {
        const auto same = [&table](const std::vector<float>& other) {
            return other.size() == table.size() &&
                   std::memcmp(other.data(), table.data(), table.size() * sizeof(float)) == 0;
        };
        if (current < 0 || !same(tables[current])) {
            current = current == 0 ? 1 : 0;
            tables[current] = table;
        }
        return tables[current];
    }
};

void stream_segments(const std::vector<Segment_piece>& pieces, const Sample_blocks& take)
{
    Segment_tables tables;
    // The segment's table that the kept one was taken from: compared once
    // for each segment.
    const std::vector<float>* source = nullptr;
    const auto pass = [&](const Sample_block& block) {
        if (block.values != nullptr) {
            take(block);
            return;
        }
        if (block.code_values != source) {
            source = block.code_values;
            tables.kept(*source);
        }
        take({block.count, nullptr, block.codes, &tables.tables[tables.current]});
    };
    std::vector<float> gap;
    for (const Segment_piece& piece : pieces) {
        source = nullptr;
        if (!piece.part.has_value()) {
            gap.resize(std::min<std::size_t>(static_cast<std::size_t>(piece.samples), 1U << 16U),
                       std::numeric_limits<float>::quiet_NaN());
            for (auto left = static_cast<std::size_t>(piece.samples); left > 0;) {
                const std::size_t count = std::min(left, gap.size());
                take({count, gap.data()});
                left -= count;
            }
            continue;
        }
        const Mit_signal_line& line = piece.part->signals[piece.found];
        if (is_streamed_signal(line.format, piece.frames)) {
            const Mit_signal signal = signal_in_file(*piece.part, piece.found, piece.path);
            check_sum(line, piece.path,
                      reading(signal.path, [&] { return stream_mit_signal(signal, piece.frames, pass); }));
        } else {
            const std::vector<float> values =
                checked_samples(*piece.part, piece.found, piece.path, piece.frames).values;
            take({values.size(), values.data()});
        }
    }
}

// The chosen signal over the segments of a multi-segment record, one after
// the other, each in its own gain and baseline, and NaN over a null segment,
// one without the signal, or one whose signal is null (format 0). In a
// variable layout, whose first segment is a layout header of no samples
// that lists every signal, the signal is found in each segment by its
// description, which must then be its own; in a fixed one, by its place.
// Every segment's header is read and checked, and its signal file's size,
// before the signal is streamed a segment at a time.
Chosen_signal read_segments(const Mit_header& header, const std::string& header_path,
                            const Signal_choice& choice)
{
    const std::string folder = folder_of(header_path);
    // A segment's header, beneath the record's folder: a record of signals,
    // since a segment of segments (the record itself, or one that names it
    // back) is not read.
    const auto segment_header = [&](const Mit_segment& segment) {
        const std::string at = line_message(header_path, segment.line, "segment " + quoted(segment.name));
        if (!stays_in_folder(segment.name)) {
            throw Import_error(at + " is outside the record's folder");
        }
        const std::string path = folder + segment.name + header_suffix;
        if (path == header_path) {
            throw Import_error(at + " is the record itself");
        }
        Mit_header part = read_record_header(folder, path);
        if (!part.segments.empty()) {
            throw Import_error(path + ": a segment of segments is not supported");
        }
        return std::pair{path, std::move(part)};
    };
    const std::vector<Mit_segment>& segments = header.segments;
    const bool variable = segments.front().name != "~" && segments.front().frame_count == 0;
    const auto defining = std::find_if(segments.begin(), segments.end(),
                                       [](const Mit_segment& segment) { return segment.name != "~"; });
    if (defining == segments.end()) {
        throw Import_error(header_path + ": no segment holds a signal");
    }
    const auto [defining_path, definition] = segment_header(*defining);
    const std::vector<std::string> defined = descriptions_of(definition);
    const std::size_t index = chosen_signal(choice, defined, defining_path);
    const Mit_signal_line& chosen_line = definition.signals[index];
    const std::string& description = chosen_line.description;
    if (variable && std::count(defined.begin(), defined.end(), description) != 1) {
        throw Import_error(line_message(defining_path, chosen_line.line,
                                        "signal " + std::to_string(index + 1) +
                                            " is not the only one described " + quoted(description) +
                                            ", by which a variable layout's segments name it"));
    }
    Chosen_signal chosen;
    chosen.samples_per_frame = chosen_line.samples_per_frame;
    chosen.index = index;
    chosen.name = description;
    chosen.units = chosen_line.units;
    const auto first = variable ? segments.begin() + 1 : segments.begin();
    long long samples = 0;
    for (auto segment = first; segment != segments.end(); ++segment) {
        if (segment->frame_count > (largest_sample_count - samples) / chosen.samples_per_frame) {
            throw Import_error(
                line_message(header_path, segment->line, "more frames than a record can hold"));
        }
        samples += segment->frame_count * chosen.samples_per_frame;
    }
    std::vector<Segment_piece> pieces;
    for (auto segment = first; segment != segments.end(); ++segment) {
        Segment_piece piece;
        piece.samples = segment->frame_count * chosen.samples_per_frame;
        piece.frames = segment->frame_count;
        if (segment->name == "~") {
            pieces.push_back(std::move(piece));
            continue;
        }
        if (segment->frame_count == 0) {
            continue;
        }
        auto [path, part] = segment_header(*segment);
        if (part.frequency != header.frequency) {
            throw Import_error(path + ": " + number_text(part.frequency) +
                               " frames per second, not the record's " + number_text(header.frequency));
        }
        const std::vector<std::string> names = descriptions_of(part);
        std::size_t found = names.size();
        if (!variable) {
            found = chosen_signal(Signal_choice{static_cast<int>(index) + 1, {}}, names, path);
        } else if (const auto matches = std::count(names.begin(), names.end(), description); matches > 1) {
            throw Import_error(path + ": " + std::to_string(matches) + " signals described " +
                               quoted(description) + ", which cannot be told apart");
        } else {
            found =
                static_cast<std::size_t>(std::find(names.begin(), names.end(), description) - names.begin());
        }
        if (found == names.size() || part.signals[found].format == 0) {
            pieces.push_back(std::move(piece));
            continue;
        }
        const Mit_signal_line& line = part.signals[found];
        if (line.samples_per_frame != chosen.samples_per_frame) {
            throw Import_error(line_message(path, line.line,
                                            std::to_string(line.samples_per_frame) +
                                                " samples per frame, not the record's " +
                                                std::to_string(chosen.samples_per_frame)));
        }
        // What a streamed signal's reading checks before it decodes, here
        // for every segment before the first is decoded.
        if (is_streamed_signal(line.format, segment->frame_count)) {
            const Mit_signal signal = signal_in_file(part, found, path);
            reading(signal.path, [&] { return mit_signal_frames(signal, segment->frame_count); });
            check_skew(line, path, segment->frame_count);
        }
        piece.found = found;
        piece.path = path;
        piece.part = std::move(part);
        pieces.push_back(std::move(piece));
    }
    if (header.frame_count.has_value() && samples / chosen.samples_per_frame != *header.frame_count) {
        throw Import_error(header_path + ": its segments hold " +
                           std::to_string(samples / chosen.samples_per_frame) + " frames, not the record's " +
                           std::to_string(*header.frame_count));
    }
    chosen.count = samples;
    chosen.stream = [pieces = std::move(pieces)](const Sample_blocks& take) {
        stream_segments(pieces, take);
    };
    return chosen;
}

// read_mit_record and open_mit_record: where `hold`, a signal held as
// read_mit_record holds it, or else streamed wherever it can be.
Record mit_record(const std::string& header_path, const Signal_choice& choice, const std::string& annotator,
                  bool hold)
{
    const Mit_header header = read_mit_header(header_path);
    // The signal is chosen first, so that a wrong choice fails at once.
    const std::size_t index =
        header.segments.empty() ? chosen_signal(choice, descriptions_of(header), header_path) : 0;
    // Annotations before samples: a wrong annotator fails before the signal
    // is read.
    const std::string annotation_path =
        header_path.substr(0, header_path.size() - std::string(header_suffix).size()) + "." + annotator;
    Mit_annotations annotations = annotator.empty() ? Mit_annotations{} : reading(annotation_path, [&] {
        return parse_mit_annotations(
            whole_record_file(folder_of(header_path), annotation_path, largest_text_file), annotation_path);
    });
    if (!annotator.empty() && annotations.beats.empty()) {
        throw Import_error(annotation_path + ": no beat annotations among its " +
                           std::to_string(annotations.count));
    }

    Record record;
    Chosen_signal chosen;
    long long count = 0; // of the samples
    if (header.segments.empty()) {
        const Mit_signal_line& line = header.signals[index];
        chosen.samples_per_frame = line.samples_per_frame;
        chosen.index = index;
        chosen.name = line.description;
        chosen.units = line.units;
        // A signal written as it is (read_mit_record's only at the
        // measurement's rate) is decoded as it is written; only its frames
        // are counted here. A FLAC
        // file holds no count of its frames: it is read whole where the
        // header gives none.
        if ((header.frequency * line.samples_per_frame == measurement_rate || !hold) &&
            is_streamed_signal(line.format, header.frame_count)) {
            const Mit_signal signal = signal_in_file(header, index, header_path);
            const long long frames = static_cast<long long>(mit_signal_frames(signal, header.frame_count));
            check_skew(line, header_path, frames);
            count = frames * line.samples_per_frame;
            record.sample_count = static_cast<std::size_t>(count);
            record.stream_samples = [signal, frames, line, header_path](const Sample_blocks& take) {
                check_sum(line, header_path,
                          reading(signal.path, [&] { return stream_mit_signal(signal, frames, take); }));
            };
        } else {
            chosen.values = checked_samples(header, index, header_path, header.frame_count).values;
        }
    } else {
        chosen = read_segments(header, header_path, choice);
        count = chosen.count;
        record.sample_count = static_cast<std::size_t>(count);
        record.stream_samples = std::move(chosen.stream);
    }
    if (!record.stream_samples) {
        count = static_cast<long long>(chosen.values.size());
    }
    // A beat's time counts frames, and it lies at its frame's first sample;
    // or ticks of the annotation file's own resolution, and it lies at the
    // sample nearest it.
    const long long per_frame = chosen.samples_per_frame;
    const double rate = header.frequency * static_cast<double>(per_frame);
    for (Record_beat& beat : annotations.beats) {
        beat.sample = annotations.ticks_per_second.has_value()
                          ? nearest_sample(beat.time, *annotations.ticks_per_second, rate)
                      : beat.time > LLONG_MAX / per_frame ? LLONG_MAX
                                                          : beat.time * per_frame;
    }
    if (count == 0) {
        throw Import_error(header_path + ": holds no samples");
    }
    if (!annotations.beats.empty() && annotations.beats.back().sample >= count) {
        throw Import_error(annotation_path + ": beat at sample " +
                           std::to_string(annotations.beats.back().sample) + " is past the signal's end (" +
                           std::to_string(count) + " samples)");
    }

    record.rate = rate;
    record.signal_number = static_cast<int>(chosen.index) + 1;
    record.signal_name = chosen.name;
    record.unit = chosen.units;
    record.beat_source = "annotator " + annotator + " (" + annotation_path + ")";
    record.ticks_per_second = annotations.ticks_per_second.value_or(header.frequency);
    record.samples = std::move(chosen.values);
    record.beats = std::move(annotations.beats);
    if (hold && !header.segments.empty()) {
        hold_samples(record);
    }
    return record;
}

} // namespace

Record read_mit_record(const std::string& header_path, const Signal_choice& choice,
                       const std::string& annotator)
{
    return mit_record(header_path, choice, annotator, true);
}

Record open_mit_record(const std::string& header_path, const Signal_choice& choice,
                       const std::string& annotator)
{
    return mit_record(header_path, choice, annotator, false);
}

std::optional<std::string> mit_header_of(const std::string& name)
{
    const std::string suffix = header_suffix;
    if (name.size() >= suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
        return name;
    }
    if (!name.empty() && exists(name + suffix)) {
        return name + suffix;
    }
    return std::nullopt;
}

std::optional<std::string> mit_header_naming(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
        return std::nullopt;
    }
    const std::string header_path = path.substr(0, dot) + header_suffix;
    if (!exists(header_path)) {
        return std::nullopt;
    }
    try {
        const Mit_header header = read_mit_header(header_path);
        for (const Mit_signal_line& signal : header.signals) {
            if (folder_of(header_path) + signal.file_name == path) {
                return header_path;
            }
        }
    } catch (const Import_error&) {
        // A header that cannot be read names no file.
    }
    return std::nullopt;
}
