// beat_amplitude: the importer's readers and beat-amplitude's measurement
// for Python, giving numpy arrays with the tools' exact values.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "beat_arrays.h"
#include "beat_list.h"
#include "beats.h"
#include "record_request.h"

namespace py = pybind11;

namespace {

// The system's reason that ends `message`, as errno_message writes it, or 0:
// a file that cannot be read, rather than a record that is damaged.
int reason_errno(const std::string& message)
{
    // Tries each system error's text as the ending of the message, since only the message is at
    // hand: "x.hea: No such file or directory" gives ENOENT. The match relies on strerror giving
    // the same words here as when the message was made. A message that is nothing but the reason
    // doesn't count, as something has to stand before it.
    for (int error = 1; error < 256; ++error) {
        const std::string reason = std::string(": ") + std::strerror(error);
        if (message.size() > reason.size() &&
            message.compare(message.size() - reason.size(), reason.size(), reason) == 0) {
            return error;
        }
    }
    return 0;
}

// An OSError of the errno's own kind (FileNotFoundError, ...) for a file's
// error, a ValueError for the rest, each carrying the tool's message.
[[noreturn]] void raise_import_error(const std::string& message)
{
    const int error = reason_errno(message);
    if (error == 0) {
        throw py::value_error(message);
    }
    const py::object os_error = py::reinterpret_borrow<py::object>(PyExc_OSError);
    // Calling OSError with an errno and a text yields the subclass for that errno, so 2 gives
    // FileNotFoundError. That object serves only to find the type; the one raised is made anew
    // from the message alone.
    const py::object kind = py::type::of(os_error(error, ""));
    py::object raised = kind(message);
    // Its errno, but not its strerror, with which its text would change.
    raised.attr("errno") = error;
    // Sets Python's pending error, which error_already_set then picks up, so pybind11 passes this
    // very object to the caller.
    PyErr_SetObject(kind.ptr(), raised.ptr());
    throw py::error_already_set();
}

// Runs `call`, turning the importer's errors into Python's.
template <typename Call> auto translated(const Call& call)
{
    // A released interpreter lock is taken back as the stack unwinds, before a handler here runs,
    // so the handlers may create Python objects. Other exceptions pass through to pybind11, which
    // turns std::bad_alloc into MemoryError, for instance.
    try {
        return call();
    } catch (const Import_error& error) {
        raise_import_error(error.what());
    } catch (const Usage_error& error) {
        throw py::value_error(error.what());
    }
}

// A numpy array that owns `values`, without a copy.
template <typename T> py::array_t<T> array_of(std::vector<T>&& values)
{
    // The vector moves to the heap, and the capsule deletes it when the last array using it goes.
    // The unique_ptr owns it until the capsule exists, so that it isn't leaked if making the
    // capsule throws; release() then hands it over, leaving one owner.
    auto held = std::make_unique<std::vector<T>>(std::move(values));
    const py::capsule owner(held.get(), [](void* vector) { delete static_cast<std::vector<T>*>(vector); });
    std::vector<T>& kept = *held.release();
    return py::array_t<T>(static_cast<py::ssize_t>(kept.size()), kept.data(), owner);
}

py::array_t<float> array_of(Sample_buffer&& signal)
{
    // The capsule frees the samples with std::free, so they have to come from the malloc family.
    // Release follows at once, or both the capsule and the Sample_buffer would free them.
    const py::capsule owner(signal.samples.get(), [](void* samples) { std::free(samples); });
    float* const samples = signal.samples.release();
    return py::array_t<float>(static_cast<py::ssize_t>(signal.size), samples, owner);
}

std::string path_of(const py::object& record)
{
    // os.fsdecode takes str, bytes and path objects such as pathlib.Path, and raises TypeError for
    // anything else.
    return py::module_::import("os").attr("fsdecode")(record).cast<std::string>();
}

// The importer's options as the command line gives them.
Record_request request_of(const py::object& record, const py::object& signal, const py::object& annotator,
                          const py::object& labels, bool resample)
{
    Record_request request;
    if (!signal.is_none()) {
        // Going through str() lets the number 2 and the text "2" mean the same choice, as on the
        // command line.
        request.signal = signal_choice_of(py::str(signal).cast<std::string>());
    }
    if (!annotator.is_none()) {
        request.annotator = annotator_of(annotator.cast<std::string>());
    }
    if (!labels.is_none()) {
        for (const py::handle label : labels) {
            request.beat_texts.push_back(beat_text_of(label.cast<std::string>()));
        }
    }
    request.resample = resample;
    // Comes after the options, as in the command-line program. This function reads Python objects
    // throughout, so callers run it while they hold the interpreter's lock.
    choose_record(request, path_of(record));
    return request;
}

// The beats' labels, one Python string for each label the record uses.
py::list labels_of(const std::vector<Record_beat>& beats, std::size_t count)
{
    // Keyed by the label's address, not its text: equal labels at different addresses get equal
    // but separate strings, which costs memory and nothing else.
    std::unordered_map<const char*, py::str> made;
    py::list labels(count);
    for (std::size_t k = 0; k < count; ++k) {
        auto found = made.find(beats[k].label);
        if (found == made.end()) {
            found = made.emplace(beats[k].label, py::str(beats[k].label)).first;
        }
        labels[k] = found->second;
    }
    return labels;
}

// What read_record returns. Entry k of positions, labels, subtypes and times is the same beat, so
// they are equally long. Some members hold Python objects, so an instance has to be made and
// destroyed with the interpreter's lock held.
struct Record_arrays {
    std::string record;
    int signal_number = 0;
    std::string signal_name;
    std::string unit;
    double recorded_rate = 0;
    std::string beat_source;
    double rate = 0;
    py::array_t<float> signal;
    py::array_t<std::int64_t> positions;
    py::list labels;
    py::array_t<std::int64_t> subtypes;
    py::array_t<double> times;
};

// What measure_record returns: a row for each measured beat and none for one left out, so `beat`
// can have gaps. With beat 3 left out it runs 1, 2, 4.
struct Measured_record {
    std::string record;
    py::array_t<std::int64_t> beat;
    py::list label;
    py::array_t<std::int64_t> subtype;
    py::array_t<double> time;
    py::array_t<std::int64_t> sample;
    py::array_t<float> amplitude;
    std::size_t left_out = 0;
};

// The beats' subtypes and times in seconds, picked at `indices`.
void beat_columns(const Record& record, const std::vector<std::int64_t>& indices,
                  std::vector<std::int64_t>& subtypes, std::vector<double>& times)
{
    // Appends to both vectors, so callers pass them empty to keep row i matched to indices[i].
    subtypes.reserve(indices.size());
    times.reserve(indices.size());
    for (const std::int64_t k : indices) {
        const Record_beat& beat = record.beats[static_cast<std::size_t>(k)];
        subtypes.push_back(beat.subtype);
        // Converted first, so a fraction of a second is kept: 540 ticks at 360 a second give 1.5.
        times.push_back(static_cast<double>(beat.time) / record.ticks_per_second);
    }
}

// Works in three steps: the Python arguments become a Record_request under the lock, the files are
// read with it released, and the arrays are built once it is held again. Only C++ values cross
// between the steps.
Record_arrays read_record(const py::object& record, const py::object& signal, const py::object& annotator,
                          const py::object& labels, bool resample)
{
    return translated([&] {
        const Record_request request = request_of(record, signal, annotator, labels, resample);
        Record read;
        Sample_buffer whole;
        {
            // Lets other Python threads run during the reading; nothing in this block may touch a
            // Python object. `read` and `whole` are declared outside so that they outlive it.
            const py::gil_scoped_release unlocked;
            read = read_requested_record(request);
            // Uses up the record's samples or stream but leaves its beats and names, which are
            // read below.
            whole = whole_signal(read);
        }
        Record_arrays arrays;
        arrays.record = request.record;
        arrays.signal_number = read.signal_number;
        arrays.signal_name = read.signal_name;
        arrays.unit = read.unit;
        arrays.recorded_rate = read.recorded_rate;
        arrays.beat_source = read.beat_source;
        arrays.rate = read.rate;
        std::vector<std::int64_t> positions(read.beats.size());
        std::vector<std::int64_t> every(read.beats.size());
        for (std::size_t k = 0; k < read.beats.size(); ++k) {
            positions[k] = read.beats[k].sample;
            every[k] = static_cast<std::int64_t>(k);
        }
        std::vector<std::int64_t> subtypes;
        std::vector<double> times;
        beat_columns(read, every, subtypes, times);
        arrays.labels = labels_of(read.beats, read.beats.size());
        arrays.signal = array_of(std::move(whole));
        arrays.positions = array_of(std::move(positions));
        arrays.subtypes = array_of(std::move(subtypes));
        arrays.times = array_of(std::move(times));
        return arrays;
    });
}

using Signal_array = py::array_t<float, py::array::c_style | py::array::forcecast>;
using Position_array = py::array_t<std::int64_t, py::array::c_style>;

std::string outside_position_message(std::size_t k, std::int64_t position, std::size_t size)
{
    const std::string named = "position " + std::to_string(k) + " (sample " + std::to_string(position) + ")";
    // Tested before the cast below, which would wrap such a position and name samples that have
    // nothing to do with it. `k` counts from 0, as a Python index does, unlike the beat numbers in
    // the record messages.
    if (!is_readable_position(position)) {
        return named + " is out of range";
    }
    Beats beat;
    beat.position = static_cast<std::int32_t>(position);
    return named + " is measured at samples " + std::to_string(early_index(beat)) + " and " +
           std::to_string(late_index(beat)) + ", outside the " + std::to_string(size) +
           " samples of the signal";
}

// A signal of another numeric type is converted to float32, but positions are taken only where
// they convert safely to int64: floats are refused instead of cut to whole numbers. Both arrive
// contiguous, which amplitudes_in needs, as it indexes plain pointers. The result is an array, or
// a pair with leave_out, hence the general return type.
py::object measure(const Signal_array& signal, const Position_array& positions, bool leave_out)
{
    if (signal.ndim() != 1 || positions.ndim() != 1) {
        throw py::value_error("the signal and the positions must each be one-dimensional");
    }
    Amplitudes amplitudes;
    // Carries the error text out of the unlocked block, so that the exception is thrown with the
    // lock held.
    std::string outside;
    {
        const py::gil_scoped_release unlocked;
        const auto size = static_cast<std::size_t>(signal.size());
        amplitudes =
            amplitudes_in(signal.data(), size, positions.data(), static_cast<std::size_t>(positions.size()));
        if (!leave_out && !amplitudes.left_out.empty()) {
            // Indices are recorded in rising order, so the front one is the first position at
            // fault.
            const auto k = static_cast<std::size_t>(amplitudes.left_out.front());
            outside = outside_position_message(k, positions.data()[k], size);
        }
    }
    if (!outside.empty()) {
        throw py::index_error(outside);
    }
    // Without leave_out each position was measured by this point, so entry i belongs to position
    // i. With it, five positions of which index 2 lies outside give four amplitudes and the
    // indices [2].
    py::array_t<float> measured = array_of(std::move(amplitudes.amplitude));
    if (!leave_out) {
        return std::move(measured);
    }
    return py::make_tuple(measured, array_of(std::move(amplitudes.left_out)));
}

// beat-amplitude-measure's messages for a beat it cannot measure.
std::string out_of_range_message(const std::string& record, std::size_t k, long long sample)
{
    return record + ": beat " + std::to_string(k + 1) + " at sample " + std::to_string(sample) +
           " is out of range";
}

// Worded as outside_message in measure/measure.cpp, which is separate code, so a change to one has
// to be made in the other to keep the texts alike.
std::string outside_beat_message(const std::string& record, const Point_samples& points, std::size_t k,
                                 long long sample)
{
    return record + ": beat " + std::to_string(k + 1) + " at sample " + std::to_string(sample) +
           " is measured at samples " + std::to_string(early_index(points.beats[k])) + " and " +
           std::to_string(late_index(points.beats[k])) + ", outside the " +
           std::to_string(points.sample_count) + " samples of its signal";
}

// Follows the command-line measurement, but leaves the amplitudes as numbers: positions go to
// points_at, the signal's blocks go through take_block, and amplitudes_of collects the results.
// The columns are then built from the beats in amplitudes.measured, so each has one entry per
// measured beat.
Measured_record measure_record(const py::object& record, bool all, const py::object& signal,
                               const py::object& annotator, const py::object& labels, bool resample)
{
    return translated([&] {
        const Record_request request = request_of(record, signal, annotator, labels, resample);
        Record read;
        Amplitudes amplitudes;
        {
            const py::gil_scoped_release unlocked;
            read = read_requested_record(request);
            const std::size_t count = all ? read.beats.size() : std::min(read.beats.size(), max_beats);
            std::vector<std::int64_t> positions(count);
            for (std::size_t k = 0; k < count; ++k) {
                positions[k] = read.beats[k].sample;
                // Checked before points_at, which would clamp the position to the 32-bit bound and
                // hide that it was out of range.
                if (!all && !is_readable_position(positions[k])) {
                    throw Import_error(out_of_range_message(request.record, k, positions[k]));
                }
            }
            Point_samples points = points_at(positions.data(), count);
            // A streamed signal passes through block by block and isn't kept; otherwise the
            // samples already in memory are one block.
            if (read.stream_samples) {
                read.stream_samples([&points](const Sample_block& block) { take_block(points, block); });
            } else {
                take_block(points, {read.samples.size(), read.samples.data()});
            }
            // Called only after the last block, as is_inside compares with the count of samples
            // taken so far.
            amplitudes = amplitudes_of(points);
            if (!all && !amplitudes.left_out.empty()) {
                const auto k = static_cast<std::size_t>(amplitudes.left_out.front());
                throw Import_error(outside_beat_message(request.record, points, k, positions[k]));
            }
        }
        Measured_record measured;
        measured.record = request.record;
        measured.left_out = amplitudes.left_out.size();
        std::vector<std::int64_t> numbers(amplitudes.measured.size());
        std::vector<std::int64_t> samples(amplitudes.measured.size());
        // Measured beats are copied together because labels_of takes a run from the start of a
        // vector, not indices, and beats left out may fall anywhere among them.
        std::vector<Record_beat> beats(amplitudes.measured.size());
        for (std::size_t i = 0; i < amplitudes.measured.size(); ++i) {
            const auto k = static_cast<std::size_t>(amplitudes.measured[i]);
            numbers[i] = amplitudes.measured[i] + 1;
            samples[i] = read.beats[k].sample;
            beats[i] = read.beats[k];
        }
        std::vector<std::int64_t> subtypes;
        std::vector<double> times;
        beat_columns(read, amplitudes.measured, subtypes, times);
        measured.label = labels_of(beats, beats.size());
        measured.beat = array_of(std::move(numbers));
        measured.subtype = array_of(std::move(subtypes));
        measured.time = array_of(std::move(times));
        measured.sample = array_of(std::move(samples));
        measured.amplitude = array_of(std::move(amplitudes.amplitude));
        return measured;
    });
}

// The cohort table's columns, as beat-amplitude-table names them.
py::object data_frame(const Measured_record& measured)
{
    // The order of insertion becomes the order of the columns. `record` is a single string, which
    // pandas repeats on each row; the others need equal lengths.
    py::dict columns;
    columns["record"] = measured.record;
    columns["beat"] = measured.beat;
    columns["label"] = measured.label;
    columns["subtype"] = measured.subtype;
    columns["time"] = measured.time;
    columns["sample"] = measured.sample;
    columns["amplitude"] = measured.amplitude;
    // Imported only when called, so the rest of the module works without pandas; lacking it, this
    // raises ModuleNotFoundError.
    return py::module_::import("pandas").attr("DataFrame")(columns);
}

} // namespace

PYBIND11_MODULE(beat_amplitude, module)
{
    module.doc() = R"(Reads ECG records and measures their beats as the beat-amplitude tools do.

read_record(record, ...) gives a record's signal and beats as numpy arrays,
with exactly the values beat-amplitude-import writes; measure(signal,
positions) measures beats by beat-amplitude's rule: the sample 16 after the
beat minus the sample 37 after, in single precision; measure_record(record)
gives beat-amplitude-measure's report of a record as arrays, or, through
its dataframe() method, as the cohort table's columns.

A record is an MIT (WFDB) record's name or header ("mitdb/100",
"mitdb/100.hea"), of any signal format, multi-segment or FLAC, or an
EDF+/BDF+ file. The options are beat-amplitude-import's:
  signal     the signal: its number from 1 (default 1), or its name (an MIT
             signal's description, an EDF signal's label)
  annotator  MIT: the annotation file NAME.ANNOTATOR (default "atr")
  labels     EDF+/BDF+: annotation texts that mark beats too, each
             "TEXT" or "TEXT=LABEL"
  resample   convert a record at another rate to 360 samples per second

Errors carry the tools' messages: OSError (FileNotFoundError, ...) for a
file that cannot be read, ValueError for a damaged record or a refused
option. The reading and the measuring release the interpreter's lock.)";

    // The classes are registered before the functions that return them, so that pybind11 can show
    // their Python names in the functions' signatures. The attributes can't be rebound from
    // Python, though the arrays' elements can still be written.
    py::class_<Record_arrays>(module, "Record",
                              "A record's chosen signal and its beats, as read_record reads them.")
        .def_readonly("record", &Record_arrays::record, "The record, as the tools name it in messages.")
        .def_readonly("signal_number", &Record_arrays::signal_number, "The signal's number, from 1.")
        .def_readonly("signal_name", &Record_arrays::signal_name,
                      "The signal's name: an MIT signal's description, an EDF signal's label.")
        .def_readonly("unit", &Record_arrays::unit, "The signal's physical unit (mV, uV, ...).")
        .def_readonly("recorded_rate", &Record_arrays::recorded_rate,
                      "The rate the signal was recorded at where it was resampled, else 0.")
        .def_readonly("beat_source", &Record_arrays::beat_source,
                      "Where the beats came from: the annotator and its file, EDF+ annotations, ...")
        .def_readonly("rate", &Record_arrays::rate, "Samples per second: 360, resampled where asked.")
        .def_readonly("signal", &Record_arrays::signal,
                      "The signal's samples (float32) in its physical unit, nan where a sample is missing.")
        .def_readonly("positions", &Record_arrays::positions,
                      "Each beat's sample (int64), in the beat list's order.")
        .def_readonly("labels", &Record_arrays::labels, "Each beat's label (N, V, ...), a list of str.")
        .def_readonly("subtypes", &Record_arrays::subtypes, "Each beat's subtype (int64).")
        .def_readonly("times", &Record_arrays::times,
                      "Each beat's time from the record's start, in seconds (float64).")
        .def("__repr__", [](const Record_arrays& arrays) {
            return "<beat_amplitude.Record " + arrays.record + ": " + std::to_string(arrays.signal.size()) +
                   " samples, " + std::to_string(arrays.positions.size()) + " beats>";
        });

    py::class_<Measured_record>(module, "Measurement",
                                "beat-amplitude-measure's report of a record, a beat a row, as arrays.")
        .def_readonly("record", &Measured_record::record, "The record, as the tools name it in messages.")
        .def_readonly("beat", &Measured_record::beat,
                      "Each measured beat's number in the beat list, from 1 (int64).")
        .def_readonly("label", &Measured_record::label, "Each measured beat's label, a list of str.")
        .def_readonly("subtype", &Measured_record::subtype, "Each measured beat's subtype (int64).")
        .def_readonly("time", &Measured_record::time, "Each measured beat's time in seconds (float64).")
        .def_readonly("sample", &Measured_record::sample, "Each measured beat's sample (int64).")
        .def_readonly("amplitude", &Measured_record::amplitude,
                      "Each measured beat's amplitude (float32), the report's number before it is written.")
        .def_readonly("left_out", &Measured_record::left_out,
                      "How many beats were left out, their points past the signal's end (with all=True).")
        .def("dataframe", &data_frame,
             "A pandas.DataFrame of the cohort table's columns: record, beat, label, subtype, time, sample, "
             "amplitude (needs pandas).")
        .def("__len__", [](const Measured_record& measured) { return measured.amplitude.size(); })
        .def("__repr__", [](const Measured_record& measured) {
            return "<beat_amplitude.Measurement " + measured.record + ": " +
                   std::to_string(measured.amplitude.size()) + " beats measured, " +
                   std::to_string(measured.left_out) + " left out>";
        });

    // The py::arg names are Python's keywords and pair with the C++ parameters by position, so
    // both lists have to change together.
    module.def("read_record", &read_record, py::arg("record"), py::arg("signal") = py::none(),
               py::arg("annotator") = py::none(), py::arg("labels") = py::none(), py::arg("resample") = false,
               R"(Reads a record's chosen signal and its beats, as beat-amplitude-import reads them.

Returns a Record: signal (float32, the values beat-amplitude-import writes
to 100_extracted.dat, nan where it writes nan), positions (int64), labels,
subtypes, times (seconds), rate, and the record's name. The options are
the importer's (see help(beat_amplitude)).)");

    module.def("measure", &measure, py::arg("signal"), py::arg("positions"), py::arg("leave_out") = false,
               R"(Measures beats by beat-amplitude's rule.

Each beat's amplitude is the sample 16 after its position minus the sample
37 after, in single precision (float32), as beat-amplitude reports its first
1000 beats. `signal` is taken as float32, `positions` as int64 sample
indices. A position whose points fall outside the signal is an IndexError
naming it; with leave_out=True such positions are left out instead, and the
result is a pair: the amplitudes of the others, and the indices of those
left out.)");

    // `all` defaults to True here, whereas the command measures every beat only with --all.
    module.def("measure_record", &measure_record, py::arg("record"), py::arg("all") = true,
               py::arg("signal") = py::none(), py::arg("annotator") = py::none(),
               py::arg("labels") = py::none(), py::arg("resample") = false,
               R"(Measures a record's beats as beat-amplitude-measure does, straight from its files.

With all=True (the default), every beat, as `beat-amplitude-measure --all`:
beats whose points fall past the signal's end are left out and counted in
`left_out`. With all=False, the first 1000 beats, as beat-amplitude reports
them, and a beat outside the signal is a ValueError. The signal is read a
block at a time and never held whole. Returns a Measurement (beat, label,
subtype, time, sample, amplitude; dataframe() for pandas).)");
}
