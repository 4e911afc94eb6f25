"""The Python module beat_amplitude against the tools it stands for: its
arrays equal, value for value, to the files beat-amplitude-import writes and
to the reports of beat-amplitude-measure and beat-amplitude, on generated
records of every signal format, EDF+, a resampled record and the shared real
records; its errors carry the tools' messages.

    python3 python_module_test.py BUILD_DIR SHARED_RECORDS
"""

import math
import os
import subprocess
import sys
import tempfile
import unittest

BUILD = os.path.abspath(sys.argv.pop(1))
SHARED_RECORDS = sys.argv.pop(1)
sys.path.insert(0, os.path.join(BUILD, "python"))

import numpy  # noqa: E402

import beat_amplitude  # noqa: E402

IMPORT = os.path.join(BUILD, "beat-amplitude-import")
MEASURE = os.path.join(BUILD, "beat-amplitude-measure")
PROGRAM = os.path.join(BUILD, "beat-amplitude")
TABLE_HEADER = ["record", "beat", "label", "subtype", "time", "sample", "amplitude"]
# The tools' environment: without the sanitizers' runtime that a sanitized
# build loads into the interpreter, which the tools link themselves.
TOOLS_ENV = {name: value for name, value in os.environ.items() if name != "LD_PRELOAD"}


def run(args, cwd=None):
    return subprocess.run(args, cwd=cwd, env=TOOLS_ENV, capture_output=True, text=True, check=False)


def lines(path):
    with open(path, encoding="utf-8") as file:
        return file.read().splitlines()


def float_text(value):
    """A float32 as a C++ stream writes it by default ("%g"), -nan too."""
    value = float(value)
    if math.isnan(value):
        return "-nan" if math.copysign(1, value) < 0 else "nan"
    return "%g" % value


def read_as_program(texts):
    """Lines of samples as beat-amplitude reads them: the nearest float."""
    return numpy.array([float(text) for text in texts], dtype=numpy.float64).astype(numpy.float32)


def same_floats(a, b):
    """Equal bit for bit, but that any nan equals any nan."""
    a = numpy.asarray(a, dtype=numpy.float32)
    b = numpy.asarray(b, dtype=numpy.float32)
    if a.shape != b.shape:
        return False
    both_nan = numpy.isnan(a) & numpy.isnan(b)
    return bool(numpy.all(both_nan | (a.view(numpy.uint32) == b.view(numpy.uint32))))


def options_of(kwargs):
    """The command line's options for the module's keyword arguments."""
    options = []
    if kwargs.get("signal") is not None:
        options += ["-c", str(kwargs["signal"])]
    if kwargs.get("annotator") is not None:
        options += ["-a", kwargs["annotator"]]
    for label in kwargs.get("labels") or []:
        options += ["-b", label]
    if kwargs.get("resample"):
        options.append("--resample")
    return options


def first_difference(actual, expected):
    """Where two lists first differ, and what each holds there: a failure's
    message that does not compare the whole of two long lists."""
    for i, (a, b) in enumerate(zip(actual, expected)):
        if a != b:
            return "at %d: %r against %r" % (i, a, b)
    return "lengths %d against %d" % (len(actual), len(expected))


def beat_line(measured, i):
    return "%d %s %d %.3f %d" % (
        measured.beat[i],
        measured.label[i],
        measured.subtype[i],
        measured.time[i],
        measured.sample[i],
    )


class ModuleAgainstTools(unittest.TestCase):
    """Each record read and measured by the module and by the tools."""

    def assert_same(self, actual, expected, what):
        if actual != expected:
            self.fail(what + " differ " + first_difference(actual, expected))

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.TemporaryDirectory()
        cls.dir = cls.scratch.name
        for maker in [["make-format-records", cls.dir], ["make-archive", "--mixed", os.path.join(cls.dir, "db")]]:
            subprocess.run([os.path.join(BUILD, maker[0])] + maker[1:], env=TOOLS_ENV, check=True)

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def check_record(self, record, **kwargs):
        options = options_of(kwargs)
        with self.subTest(record=record, options=options):
            self.check_read(record, options, kwargs)
            self.check_measured(record, options, kwargs)
            self.check_first_beats(record, options, kwargs)

    def check_read(self, record, options, kwargs):
        out = tempfile.mkdtemp(dir=self.dir)
        imported = run([IMPORT, "-o", out] + options + [record])
        self.assertEqual(imported.returncode, 0, imported.stderr)
        read = beat_amplitude.read_record(record, **kwargs)
        self.assertEqual(read.signal.dtype, numpy.float32)
        self.assertEqual(read.positions.dtype, numpy.int64)
        self.assertEqual(read.rate, 360)
        expected = read_as_program(lines(os.path.join(out, "100_extracted.dat")))
        if not same_floats(read.signal, expected):
            self.fail("signals differ " + first_difference(read.signal.tolist(), expected.tolist()))
        beats = [line.split(" ") for line in lines(os.path.join(out, "100.qrs"))]
        self.assert_same(read.positions.tolist(), [int(beat[4]) for beat in beats], "positions")
        self.assert_same(read.labels, [beat[1] for beat in beats], "labels")
        self.assert_same(read.subtypes.tolist(), [int(beat[2]) for beat in beats], "subtypes")
        self.assert_same(["%.3f" % time for time in read.times], [beat[3] for beat in beats], "times")
        # What was read, as beat-amplitude-measure describes it.
        described = os.path.join(out, "description.txt")
        measured = run([MEASURE, "-d", described] + options + [record])
        self.assertEqual(measured.returncode, 0, measured.stderr)
        description = dict(line.split(": ", 1) for line in lines(described))
        self.assertEqual((str(read.signal_number), read.signal_name, read.unit, read.beat_source),
                         (description["signal number"], description["signal"], description["unit"],
                          description["beats"]))
        self.assertEqual(read.recorded_rate != 0, description["resampled"] != "no")
        # beat-amplitude's own report of its first 1000 beats.
        reported = run([PROGRAM], cwd=out)
        self.assertEqual(reported.returncode, 0, reported.stderr)
        amplitudes = beat_amplitude.measure(read.signal, read.positions[:1000])
        self.assertEqual(amplitudes.dtype, numpy.float32)
        self.assert_same([float_text(a) for a in amplitudes], reported.stdout.splitlines(), "reports")

    def check_measured(self, record, options, kwargs):
        beats_file = os.path.join(self.dir, "beats.txt")
        tool = run([MEASURE, "--all", "-q", beats_file] + options + [record])
        self.assertEqual(tool.returncode, 0, tool.stderr)
        measured = beat_amplitude.measure_record(record, **kwargs)
        self.assert_same([float_text(a) for a in measured.amplitude], tool.stdout.splitlines(), "reports")
        self.assert_same([beat_line(measured, i) for i in range(len(measured))], lines(beats_file), "beats")
        left_out = ["beat-amplitude-measure: %s: %d beat%s left out, measured outside the signal"
                    % (measured.record, measured.left_out, "" if measured.left_out == 1 else "s")]
        self.assertEqual(tool.stderr.splitlines(), left_out if measured.left_out else [])

    def check_first_beats(self, record, options, kwargs):
        first = run([MEASURE] + options + [record])
        self.assertEqual(first.returncode, 0, first.stderr)
        first_beats = beat_amplitude.measure_record(record, all=False, **kwargs)
        self.assert_same([float_text(a) for a in first_beats.amplitude], first.stdout.splitlines(), "reports")

    def test_every_signal_format(self):
        for name in lines(os.path.join(self.dir, "RECORDS")):
            for signal in [None, 3, "ECG lead II"]:
                self.check_record(os.path.join(self.dir, name), signal=signal)

    def test_records_of_every_kind(self):
        db = os.path.join(self.dir, "db")
        for record, kwargs in [
            ("100", {}),
            ("101.hea", {"signal": 2}),
            ("rec 7", {}),
            ("sub/200", {}),
            ("slow", {"resample": True}),
            ("holter.edf", {}),
            ("holter.edf", {"signal": "ECG II", "labels": ["V=PVC"]}),
        ]:
            self.check_record(os.path.join(db, record), **kwargs)

    def test_shared_records(self):
        if not os.path.isdir(SHARED_RECORDS):
            self.skipTest("no shared records at " + SHARED_RECORDS)
        self.check_record(os.path.join(SHARED_RECORDS, "mitdb", "100"))
        self.check_record(os.path.join(SHARED_RECORDS, "mitdb", "100"), signal="V5")
        for name in lines(os.path.join(SHARED_RECORDS, "cpsc2021", "RECORDS")):
            self.check_record(os.path.join(SHARED_RECORDS, "cpsc2021", name), resample=True)

    def test_errors_carry_the_tools_messages(self):
        db = os.path.join(self.dir, "db")
        bad_header = os.path.join(self.dir, "bad.hea")
        with open(bad_header, "w", encoding="utf-8") as file:
            file.write("bad 1 360 many\nbad.dat 212 200 12 0 0 0 0 ECG\n")
        for record, kwargs, error in [
            (os.path.join(self.dir, "missing"), {}, FileNotFoundError),
            (os.path.join(db, "damaged"), {}, ValueError),
            (bad_header, {}, ValueError),
            (os.path.join(db, "slow"), {}, ValueError),
            (os.path.join(db, "100"), {"signal": 3}, ValueError),
            (os.path.join(db, "100"), {"annotator": "a/b"}, ValueError),
            (os.path.join(db, "holter.edf"), {"annotator": "qrs"}, ValueError),
        ]:
            with self.subTest(record=record, kwargs=kwargs):
                tool = run([MEASURE] + options_of(kwargs) + [record])
                self.assertNotEqual(tool.returncode, 0)
                message = tool.stderr.splitlines()[0].removeprefix("beat-amplitude-measure: ")
                for call in [beat_amplitude.read_record, beat_amplitude.measure_record]:
                    with self.assertRaises(error) as raised:
                        call(record, **kwargs)
                    self.assertEqual(str(raised.exception), message)

    def test_a_beat_past_the_signals_end(self):
        record = os.path.join(self.dir, "past")
        self.check_measured(record, [], {})
        tool = run([MEASURE, record])
        self.assertEqual(tool.returncode, 1)
        with self.assertRaises(ValueError) as raised:
            beat_amplitude.measure_record(record, all=False)
        self.assertEqual(tool.stderr, "beat-amplitude-measure: %s\n" % raised.exception)
        self.assertEqual(beat_amplitude.measure_record(record).left_out, 1)

    def test_measure_a_position_outside_the_signal(self):
        record = os.path.join(self.dir, "f16")
        read = beat_amplitude.read_record(record)
        out = os.path.join(self.dir, "cut")
        os.makedirs(out, exist_ok=True)
        # The signal cut 20 samples past the fourth beat: its points fall outside.
        with open(os.path.join(out, "100.qrs"), "w", encoding="utf-8") as file:
            file.writelines("%d N 0 0.000 %d\n" % (k + 1, p) for k, p in enumerate(read.positions[:5]))
        with open(os.path.join(out, "100_extracted.dat"), "w", encoding="utf-8") as file:
            file.writelines("%r\n" % float(v) for v in read.signal[: read.positions[3] + 20])
        self.assertNotEqual(run([PROGRAM], cwd=out).returncode, 0)
        with self.assertRaises(IndexError) as raised:
            beat_amplitude.measure(read.signal[: read.positions[3] + 20], read.positions[:5])
        self.assertEqual(
            str(raised.exception),
            "position 3 (sample %d) is measured at samples %d and %d, outside the %d samples of the signal"
            % (read.positions[3], read.positions[3] + 16, read.positions[3] + 37, read.positions[3] + 20),
        )
        amplitudes, left_out = beat_amplitude.measure(
            read.signal[: read.positions[3] + 20], read.positions[:5], leave_out=True
        )
        self.assertEqual(left_out.tolist(), [3, 4])
        self.assertTrue(same_floats(amplitudes, beat_amplitude.measure(read.signal, read.positions[:3])))

    def test_dataframe_of_the_cohort_tables_columns(self):
        try:
            import pandas  # noqa: F401 pylint: disable=import-outside-toplevel,unused-import
        except ImportError:
            self.skipTest("pandas is not installed")
        measured = beat_amplitude.measure_record(os.path.join(self.dir, "f212"))
        frame = measured.dataframe()
        self.assertEqual(list(frame.columns), TABLE_HEADER)
        self.assertEqual(frame["record"].tolist(), [measured.record] * len(measured))
        self.assertTrue(same_floats(frame["amplitude"].to_numpy(), measured.amplitude))
        self.assertEqual(frame["label"].tolist(), measured.label)
        self.assertEqual(frame["sample"].tolist(), measured.sample.tolist())


class ModuleItself(unittest.TestCase):
    def test_measure_takes_positions_of_any_integer_type_and_refuses_others(self):
        signal = numpy.arange(100, dtype=numpy.float64) / 3
        expected = numpy.float32(signal[26]) - numpy.float32(signal[47])
        self.assertEqual(beat_amplitude.measure(signal, numpy.array([10], dtype=numpy.int32)).tolist(), [expected])
        self.assertEqual(beat_amplitude.measure(signal, [10]).tolist(), [expected])
        with self.assertRaises(TypeError):
            beat_amplitude.measure(signal, numpy.array([10.5]))
        with self.assertRaises(IndexError):
            beat_amplitude.measure(signal, [-17])
        with self.assertRaises(IndexError):
            beat_amplitude.measure(signal, [2**40])

    def test_help(self):
        text = subprocess.run(
            [sys.executable, "-c", "import beat_amplitude; help(beat_amplitude)"],
            env=dict(os.environ, PYTHONPATH=os.path.join(BUILD, "python"), PAGER="cat"),
            capture_output=True,
            text=True,
            check=True,
        ).stdout
        for name in ["read_record", "measure", "measure_record", "class Record", "class Measurement"]:
            self.assertIn(name, text)


if __name__ == "__main__":
    unittest.main()
