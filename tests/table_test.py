"""beat-amplitude-table over a generated cohort of records, checked against a
join of each record's two files made here with Python's own csv module, and
statistics computed here with Python's statistics module.

    python3 table_test.py BUILD_DIR
"""

import csv
import errno
import io
import math
import os
import resource
import shutil
import signal
import socket
import stat
import statistics
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.path.abspath(sys.argv.pop(1))
TABLE = os.path.join(BUILD, "beat-amplitude-table")
PROGRAM = os.path.join(BUILD, "beat-amplitude")
MAKE_RECORD = os.path.join(BUILD, "make-record")
HEADER = ["record", "beat", "label", "subtype", "time", "sample", "amplitude", "signal", "unit"]
SUMMARY_HEADER = ["record", "label", "finite", "other", "median", "mean", "sd", "p5", "p95", "signal", "unit"]
TRY_HELP = "Try 'beat-amplitude-table --help' for more information.\n"
# Words put before the table's path where set: valgrind and its options, say.
WRAPPER = os.environ.get("BEAT_AMPLITUDE_WRAPPER", "").split()


def run(args, cwd, stdin=None, **options):
    return subprocess.run(WRAPPER + [TABLE] + args, cwd=cwd, input=stdin, capture_output=True, **options)


def shown(name):
    """A name as the table's messages show it: quoted, control bytes as \\ooo."""
    return "'" + "".join(c if " " <= c != "\x7f" else "\\%03o" % ord(c) for c in name) + "'"


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as file:
        file.write(text)


def read(path):
    with open(path, encoding="utf-8", newline="") as file:
        return file.read()


def make_record(folder, seconds=30):
    subprocess.run([MAKE_RECORD, folder, str(seconds)], check=True, capture_output=True)


def measure(folder):
    with open(os.path.join(folder, "amplitudes.txt"), "wb") as report:
        subprocess.run([PROGRAM], cwd=folder, stdout=report, check=True)


def relabel(folder, labels):
    """Gives beat line i the label labels[i % len(labels)]."""
    path = os.path.join(folder, "100.qrs")
    lines = read(path).splitlines()
    out = []
    for i, line in enumerate(lines):
        columns = line.split(" ")
        columns[1] = labels[i % len(labels)]
        out.append(" ".join(columns))
    write(path, "\n".join(out) + "\n")


def spoil_samples(folder, values):
    """Writes values[k] as the early sample of beat k (counted from 0), so
    that its amplitude is no finite number."""
    beats = read(os.path.join(folder, "100.qrs")).splitlines()
    signal_path = os.path.join(folder, "100_extracted.dat")
    samples = read(signal_path).split("\n")
    for beat, value in values.items():
        position = int(beats[beat].split()[4])
        samples[position + 16] = value
    write(signal_path, "\n".join(samples))


def described_signal(folder):
    """The signal and unit that the folder's description.txt names, or empty."""
    found = {"signal": "", "unit": ""}
    path = os.path.join(folder, "description.txt")
    if os.path.exists(path):
        for line in read(path).split("\n"):
            key, _, value = line.partition(": ")
            if key in found:
                found[key] = value
    return [found["signal"], found["unit"]]


def reference_rows(folder, record):
    """The join of the folder's report with its beat list, made here."""
    beats = read(os.path.join(folder, "100.qrs")).split("\n")
    amplitudes = read(os.path.join(folder, "amplitudes.txt")).split("\n")
    if amplitudes and amplitudes[-1] == "":
        amplitudes.pop()
    rows = []
    for line, amplitude in zip(beats, amplitudes):
        columns = [c for c in line.split(" ") if c]
        rows.append([record] + columns[:5] + [amplitude] + described_signal(folder))
    return rows


def parsed(text):
    return list(csv.reader(io.StringIO(text, newline="")))


def percentile(values, p):
    # statistics' 'inclusive' method is R's type 7.
    cuts = statistics.quantiles(values, n=100, method="inclusive")
    return cuts[p - 1]


class Cohort(unittest.TestCase):
    """A cohort of good records under odd names, and failing folders beside."""

    @classmethod
    def setUpClass(cls):
        os.makedirs(os.path.join(BUILD, "tests"), exist_ok=True)
        cls.work = tempfile.mkdtemp(prefix="table.", dir=os.path.join(BUILD, "tests"))
        cls.cohort = os.path.join(cls.work, "cohort")
        cls.good = ["plain", "with space", "with,comma", 'with"quote', "with'apostrophe",
                    "line\nbreak", "carriage\rreturn", "-dash", "nested/deeper", "inf-nan", "short", "long"]
        for name in cls.good:
            make_record(os.path.join(cls.cohort, name))
        relabel(os.path.join(cls.cohort, "plain"), ["N", "N", "V", "N", "A", "N", "N"])
        spoil_samples(os.path.join(cls.cohort, "inf-nan"), {2: "inf", 3: "-inf", 5: "nan", 6: "1e39"})
        relabel(os.path.join(cls.cohort, "inf-nan"), ["N", "V"])
        short = os.path.join(cls.cohort, "short", "100.qrs")
        write(short, "".join(read(short).splitlines(True)[:3]))
        # The example record's beat list is longer than the 1000 beats measured.
        shutil.rmtree(os.path.join(cls.cohort, "long"))
        shutil.copytree(os.path.join(BUILD, "example"), os.path.join(cls.cohort, "long"))
        for name in cls.good:
            measure(os.path.join(cls.cohort, name))
        # Records measured by beat-amplitude-measure -d name their signal and
        # unit; the others name none.
        write(os.path.join(cls.cohort, "plain", "description.txt"),
              "record: plain.hea\nsignal: MLII\nsignal number: 1\nunit: mV\nrate: 360 Hz\n")
        write(os.path.join(cls.cohort, "with,comma", "description.txt"),
              "record: x.edf\nsignal: ECG, lead \"II\"\nunit: uV\n")
        # Failing folders, each with the error line it gives.
        cls.failing = {}
        cut = os.path.join(cls.cohort, "cut beat list")
        make_record(cut)
        measure(cut)
        lines = len(read(os.path.join(cut, "amplitudes.txt")).splitlines())
        write(os.path.join(cut, "100.qrs"), "".join(read(os.path.join(cut, "100.qrs")).splitlines(True)[:5]))
        cls.failing[cut] = "amplitudes.txt has %d lines, 100.qrs only 5" % lines
        unmeasured = os.path.join(cls.cohort, "unmeasured\nrecord")
        make_record(unmeasured)
        cls.failing[unmeasured] = "100.qrs but no amplitudes.txt"
        orphan = os.path.join(cls.cohort, "orphan")
        os.makedirs(orphan)
        write(os.path.join(orphan, "amplitudes.txt"), "0.5\n")
        cls.failing[orphan] = "amplitudes.txt but no 100.qrs"
        few = os.path.join(cls.cohort, "few columns")
        os.makedirs(few)
        write(os.path.join(few, "100.qrs"), "1 N 0 0.350 126\n2 N\n")
        write(os.path.join(few, "amplitudes.txt"), "0.5\n0.25\n")
        cls.failing[few] = "100.qrs:2: 2 columns, expected at least 5 separated by spaces"
        garbage = os.path.join(cls.cohort, "garbage")
        os.makedirs(garbage)
        write(os.path.join(garbage, "100.qrs"), "1 N 0 0.350 126\n2 N 0 1.154 416\n")
        write(os.path.join(garbage, "amplitudes.txt"), "0.5\n0.2 5\n")
        cls.failing[garbage] = "amplitudes.txt:2: '0.2 5' is not a number"
        looping = os.path.join(cls.cohort, "looping")
        os.makedirs(looping)
        write(os.path.join(looping, "100.qrs"), "1 N 0 0.350 126\n")
        os.symlink("amplitudes.txt", os.path.join(looping, "amplitudes.txt"))
        cls.failing[looping] = "amplitudes.txt: " + os.strerror(errno.ELOOP)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def folder_order(self):
        """Record folders as a depth-first walk in byte order of names finds them."""
        found = []
        for top, folders, files in os.walk(self.cohort):
            folders.sort(key=os.fsencode)
            if "amplitudes.txt" in files or "100.qrs" in files:
                found.append(top)
        return found

    def test_rows_are_the_join_of_each_report_with_its_beat_list(self):
        result = run(["-o", "table.csv", "cohort"], cwd=self.work)
        rows = parsed(read(os.path.join(self.work, "table.csv")))
        self.assertEqual(rows[0], HEADER)
        expected = []
        for folder in self.folder_order():
            if folder not in self.failing:
                record = "cohort" + folder[len(self.cohort):]
                expected += reference_rows(folder, record)
        self.assertEqual(rows[1:], expected)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.returncode, 1)
        # Spot checks of what the join must hold.
        long_rows = [row for row in rows if row[0] == "cohort/long"]
        self.assertEqual(len(long_rows), 1000)
        short_rows = [row for row in rows if row[0] == "cohort/short"]
        self.assertEqual(len(short_rows), 3)
        amplitudes = [row[6] for row in rows if row[0] == "cohort/inf-nan"]
        self.assertEqual(amplitudes[2:4] + amplitudes[6:7], ["inf", "-inf", "inf"])
        self.assertIn(amplitudes[5], ["nan", "-nan"])
        self.assertEqual({tuple(row[7:]) for row in rows if row[0] == "cohort/plain"}, {("MLII", "mV")})
        self.assertEqual({tuple(row[7:]) for row in rows if row[0] == "cohort/with,comma"},
                         {('ECG, lead "II"', "uV")})
        records = {row[0] for row in rows[1:]}
        self.assertIn("cohort/line\nbreak", records)
        self.assertIn('cohort/with"quote', records)
        self.assertIn("cohort/nested/deeper", records)

    def test_failing_folders_give_one_error_line_each_and_no_row(self):
        result = run(["-o", "table.csv", "cohort"], cwd=self.work)
        expected = []
        for folder in self.folder_order():
            if folder in self.failing:
                record = "cohort" + folder[len(self.cohort):]
                expected.append("beat-amplitude-table: %s: %s\n" % (shown(record), self.failing[folder]))
        self.assertEqual(result.stderr.decode(), "".join(expected))
        self.assertEqual(result.returncode, 1)
        self.assertEqual(sorted(os.listdir(self.work)), ["cohort", "table.csv"])

    def test_summary_holds_the_statistics_of_each_record_and_label(self):
        result = run(["-o", "table.csv", "--summary", "summary.csv", "cohort"], cwd=self.work)
        self.assertEqual(result.returncode, 1)
        rows = parsed(read(os.path.join(self.work, "summary.csv")))
        self.assertEqual(rows[0], SUMMARY_HEADER)
        expected = []
        for folder in self.folder_order():
            if folder in self.failing:
                continue
            by_label = {}
            for row in reference_rows(folder, ""):
                by_label.setdefault(row[2], []).append(float(row[6]))
            for label in sorted(by_label, key=os.fsencode):
                expected.append(("cohort" + folder[len(self.cohort):], label, by_label[label]))
        self.assertEqual([row[:2] for row in rows[1:]], [list(e[:2]) for e in expected])
        for row, (_, _, values) in zip(rows[1:], expected):
            finite = [v for v in values if math.isfinite(v)]
            self.assertEqual(row[2:4], [str(len(finite)), str(len(values) - len(finite))], row)
            want = [statistics.median(finite), statistics.fmean(finite), statistics.stdev(finite),
                    percentile(finite, 5), percentile(finite, 95)]
            for got, value in zip(row[4:], want):
                self.assertTrue(math.isclose(float(got), value, rel_tol=1e-12, abs_tol=1e-15), (row, want))
        for row, (record, _, _) in zip(rows[1:], expected):
            self.assertEqual(row[9:], described_signal(os.path.join(self.work, record)), row)
        labels = [row[1] for row in rows if row[0] == "cohort/plain"]
        self.assertEqual(labels, ["A", "N", "V"])
        self.assertEqual({tuple(row[9:]) for row in rows if row[0] == "cohort/plain"}, {("MLII", "mV")})
        self.assertEqual({tuple(row[9:]) for row in rows if row[0] == "cohort/with,comma"},
                         {('ECG, lead "II"', "uV")})
        others = [(row[1], row[3]) for row in rows if row[0] == "cohort/inf-nan"]
        self.assertEqual(others, [("N", "2"), ("V", "2")])

    def test_a_dir_with_a_leading_dash_after_two_dashes(self):
        result = run(["--", "-dash"], cwd=self.cohort)
        self.assertEqual(parsed(result.stdout.decode())[1:],
                         reference_rows(os.path.join(self.cohort, "-dash"), "-dash"))
        self.assertEqual((result.stderr, result.returncode), (b"", 0))

    def test_list_takes_each_listed_folder_once(self):
        names = ["plain", "", "short", "./plain", "missing", "short/100.qrs/below", "nested", "-dash"]
        result = run(["-l", "-"], cwd=self.cohort, stdin="\n".join(names).encode())
        expected = (reference_rows(os.path.join(self.cohort, "plain"), "plain") +
                    reference_rows(os.path.join(self.cohort, "short"), "short") +
                    reference_rows(os.path.join(self.cohort, "-dash"), "-dash"))
        self.assertEqual(parsed(result.stdout.decode())[1:], expected)
        self.assertEqual(result.stderr.decode(),
                         "beat-amplitude-table: 'missing': %s\n" % os.strerror(errno.ENOENT) +
                         "beat-amplitude-table: 'short/100.qrs/below': %s\n" % os.strerror(errno.ENOTDIR) +
                         "beat-amplitude-table: 'nested': no amplitudes.txt\n")
        self.assertEqual(result.returncode, 1)

    def test_report_name(self):
        folder = os.path.join(self.work, "named")
        shutil.copytree(os.path.join(self.cohort, "short"), folder)
        os.rename(os.path.join(folder, "amplitudes.txt"), os.path.join(folder, "report.txt"))
        result = run(["-r", "report.txt", "named"], cwd=self.work)
        shutil.rmtree(folder)
        self.assertEqual(len(parsed(result.stdout.decode())), 4)
        self.assertEqual((result.stderr, result.returncode), (b"", 0))

    def test_r_and_pandas_read_what_the_manual_says(self):
        """Where R or pandas is installed (r-base-core, python3-pandas)."""
        folder = os.path.join(self.cohort, "inf-nan")
        table = os.path.join(self.work, "inf-nan.csv")
        run(["-o", table, folder], cwd=self.work)
        self.addCleanup(os.remove, table)
        want = ["nan" if a.endswith("nan") else a if a.endswith("inf") else "finite"
                for a in (row[6] for row in reference_rows(folder, ""))]
        readers = []
        if shutil.which("Rscript"):
            readers.append(["Rscript", "-e", "a <- read.csv(commandArgs(TRUE)[1])$amplitude; "
                            "stopifnot(is.numeric(a)); writeLines(ifelse(is.nan(a), 'nan', "
                            "ifelse(a == Inf, 'inf', ifelse(a == -Inf, '-inf', 'finite'))))", table])
        for python in dict.fromkeys([sys.executable, "/usr/bin/python3"]):
            if os.path.exists(python) and subprocess.run([python, "-c", "import pandas"],
                                                         capture_output=True).returncode == 0:
                readers.append([python, "-c", "import sys, pandas, numpy\n"
                                "a = pandas.read_csv(sys.argv[1])['amplitude']\n"
                                "assert a.dtype == numpy.float64\n"
                                "for v in a: print('nan' if numpy.isnan(v) else 'inf' if v == numpy.inf "
                                "else '-inf' if v == -numpy.inf else 'finite')", table])
                break
        if not readers:
            self.skipTest("neither R nor pandas is installed")
        for reader in readers:
            with self.subTest(reader=reader[0]):
                result = subprocess.run(reader, capture_output=True, check=True)
                self.assertEqual(result.stdout.decode().split(), want)

    def test_a_whole_cohort_exits_0(self):
        result = run(["-o", "table.csv", "plain", "short", "long"], cwd=self.cohort)
        os.remove(os.path.join(self.cohort, "table.csv"))
        self.assertEqual((result.stdout, result.stderr, result.returncode), (b"", b"", 0))


class Usage(unittest.TestCase):
    def test_usage_errors_exit_2_with_the_message_and_the_pointer_to_the_help(self):
        work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, work)
        os.mkdir(os.path.join(work, "dir"))
        write(os.path.join(work, "file"), "")
        cases = [
            ([], "no DIR given"),
            (["-x", "dir"], "unknown option -x"),
            (["--bogus", "dir"], "unknown option '--bogus'"),
            (["-o"], "option -o needs an argument"),
            (["--summary"], "option '--summary' needs an argument"),
            (["--version=2", "dir"], "option '--version=2' takes no argument"),
            (["dir", "--summary"], "'--summary': %s" % os.strerror(errno.ENOENT)),
            (["-o", "", "dir"], "-o needs a file name"),
            (["-r", "100.qrs", "dir"], "-r '100.qrs': NAME must be a file name other than the inputs'"),
            (["-r", "a/b", "dir"], "-r 'a/b': NAME must be a file name other than the inputs'"),
            (["-o", "t.csv", "--summary", "t.csv", "dir"], "the table and the summary need two files"),
            # One file by other names, made or not.
            (["-o", "t.csv", "--summary", "./t.csv", "dir"], "the table and the summary need two files"),
            (["-o", "dir/../t.csv", "--summary", "t.csv", "dir"], "the table and the summary need two files"),
            (["-o", "file", "--summary", "./file", "dir"], "the table and the summary need two files"),
            (["--summary", "/dev/stdout", "dir"], "the table and the summary need two files"),
            (["-l", "file", "dir"], "-l LIST takes no DIR"),
            (["-l", "dir"], "'dir': %s" % os.strerror(errno.EISDIR)),
            (["-l", "none"], "'none': %s" % os.strerror(errno.ENOENT)),
            (["file"], "'file': %s" % os.strerror(errno.ENOTDIR)),
            (["dir", "no\nsuch"], "'no\\012such': %s" % os.strerror(errno.ENOENT)),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = run(args, cwd=work)
                self.assertEqual(result.stderr.decode(), "beat-amplitude-table: %s\n%s" % (message, TRY_HELP))
                self.assertEqual((result.stdout, result.returncode), (b"", 2))
        self.assertEqual(sorted(os.listdir(work)), ["dir", "file"])


class Outputs(unittest.TestCase):
    """The table and the summary are whole or not there."""

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.record = os.path.join(self.work, "record")
        make_record(self.record)
        measure(self.record)
        write(os.path.join(self.work, "table.csv"), "an earlier table\n")

    def assert_untouched_table(self):
        self.assertEqual(read(os.path.join(self.work, "table.csv")), "an earlier table\n")

    def assert_untouched(self):
        self.assert_untouched_table()
        self.assertEqual(sorted(os.listdir(self.work)), ["record", "table.csv"])

    def test_a_stop_signal_removes_the_temporary_files(self):
        # A report that is a FIFO holds the run at its open, with both
        # temporary files made.
        os.mkdir(os.path.join(self.work, "waiting"))
        os.mkfifo(os.path.join(self.work, "waiting", "amplitudes.txt"))
        write(os.path.join(self.work, "waiting", "100.qrs"), "1 N 0 0.350 126\n")
        for stop in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=stop):
                process = subprocess.Popen([TABLE, "-o", "table.csv", "--summary", "summary.csv", "record",
                                            "waiting"], cwd=self.work, stderr=subprocess.PIPE)
                for _ in range(3000):
                    if len(os.listdir(self.work)) == 5:
                        break
                    time.sleep(0.01)
                self.assertEqual(len(os.listdir(self.work)), 5)
                process.send_signal(stop)
                self.assertEqual(process.wait(timeout=60), -stop)
                self.assertEqual(process.stderr.read(), b"")
                process.stderr.close()
                self.assertEqual(sorted(os.listdir(self.work)), ["record", "table.csv", "waiting"])
                self.assertEqual(read(os.path.join(self.work, "table.csv")), "an earlier table\n")

    def test_a_write_that_fails_leaves_the_earlier_table(self):
        big = os.path.join(self.work, "big")
        shutil.copytree(os.path.join(BUILD, "example"), big)
        measure(big)

        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (4096, 4096))

        # A summary that fits is not put in place beside a table that failed.
        for summary in ([], ["--summary", "summary.csv"]):
            with self.subTest(summary=summary):
                result = run(["-o", "table.csv"] + summary + ["record", "big"], cwd=self.work,
                             preexec_fn=limit)
                self.assertEqual(result.stderr.decode(),
                                 "beat-amplitude-table: 'table.csv': %s\n" % os.strerror(errno.EFBIG))
                self.assertEqual(result.returncode, 1)
                self.assertEqual(sorted(os.listdir(self.work)), ["big", "record", "table.csv"])
        shutil.rmtree(big)
        self.assert_untouched()

    def test_a_summary_that_cannot_be_put_in_place_takes_the_table_back(self):
        """The pair is put in place together, with the exchange of two names
        and without it (renames 1-3 the table's, 4-6 the summary's)."""
        shim = os.path.join(BUILD, "tests", "libfault_shim.so")
        if not os.path.exists(shim):
            self.skipTest("the fault shim is not built")
        write(os.path.join(self.work, "summary.csv"), "an earlier summary\n")
        shim_fd = os.open(shim, os.O_RDONLY)
        self.addCleanup(os.close, shim_fd)
        for knobs in ({"SHIM_FAIL_RENAME": "2"}, {"SHIM_REFUSE_EXCHANGE": "1", "SHIM_FAIL_RENAME": "6"}):
            with self.subTest(knobs=knobs):
                env = dict(os.environ, LD_PRELOAD="/proc/self/fd/%d" % shim_fd, **knobs)
                result = run(["-o", "table.csv", "--summary", "summary.csv", "record"], cwd=self.work, env=env,
                             pass_fds=(shim_fd,))
                self.assertEqual(result.stderr.decode(),
                                 "beat-amplitude-table: 'summary.csv': %s\n" % os.strerror(errno.EIO))
                self.assertEqual((result.stdout, result.returncode), (b"", 1))
                self.assertEqual(read(os.path.join(self.work, "summary.csv")), "an earlier summary\n")
                self.assertEqual(sorted(os.listdir(self.work)), ["record", "summary.csv", "table.csv"])
                self.assert_untouched_table()

    def test_a_stop_at_any_step_of_putting_the_pair_in_place_waits_for_the_new_pair(self):
        shim = os.path.join(BUILD, "tests", "libfault_shim.so")
        if not os.path.exists(shim):
            self.skipTest("the fault shim is not built")
        args = ["-o", "table.csv", "--summary", "summary.csv", "record"]
        self.assertEqual(run(args, cwd=self.work).returncode, 0)
        expected = {name: read(os.path.join(self.work, name)) for name in ("table.csv", "summary.csv")}
        shim_fd = os.open(shim, os.O_RDONLY)
        self.addCleanup(os.close, shim_fd)
        for knobs, renames in (({}, 2), ({"SHIM_REFUSE_EXCHANGE": "1"}, 6)):
            for step in range(1, renames + 1):
                with self.subTest(knobs=knobs, step=step):
                    write(os.path.join(self.work, "table.csv"), "an earlier table\n")
                    write(os.path.join(self.work, "summary.csv"), "an earlier summary\n")
                    env = dict(os.environ, LD_PRELOAD="/proc/self/fd/%d" % shim_fd, SHIM_STOP_AT_RENAME=str(step),
                               **knobs)
                    result = run(args, cwd=self.work, env=env, pass_fds=(shim_fd,))
                    self.assertEqual((result.stderr, result.returncode), (b"", -signal.SIGTERM))
                    self.assertEqual(sorted(os.listdir(self.work)), ["record", "summary.csv", "table.csv"])
                    self.assertEqual({name: read(os.path.join(self.work, name)) for name in expected}, expected)

    def test_outputs_take_the_mode_the_umask_leaves(self):
        """As files made by the shell's > do."""
        for mask, mode in ((0o027, 0o640), (0o002, 0o664)):
            with self.subTest(umask=oct(mask)):
                result = run(["-o", "table.csv", "--summary", "summary.csv", "record"], cwd=self.work,
                             umask=mask)
                self.assertEqual((result.stderr, result.returncode), (b"", 0))
                for name in ("table.csv", "summary.csv"):
                    self.assertEqual(stat.S_IMODE(os.stat(os.path.join(self.work, name)).st_mode), mode, name)

    def test_statistics_of_one_value_and_of_none(self):
        """One finite amplitude has no standard deviation; none has no statistics."""
        folder = os.path.join(self.work, "one")
        os.mkdir(folder)
        write(os.path.join(folder, "100.qrs"), "1 N 0 0.350 126\n2 V 0 1.154 416\n")
        write(os.path.join(folder, "amplitudes.txt"), "0.5\ninf\n")
        result = run(["--summary", "summary.csv", "one"], cwd=self.work)
        self.assertEqual((result.stderr, result.returncode), (b"", 0))
        self.assertEqual(parsed(read(os.path.join(self.work, "summary.csv")))[1:],
                         [["one", "N", "1", "0", "0.5", "0.5", "", "0.5", "0.5", "", ""],
                          ["one", "V", "0", "1", "", "", "", "", "", "", ""]])

    def test_summary_quotes_labels_as_csv_fields(self):
        """A label holding a comma or a double quote is one field, as the record's name is."""
        folder = os.path.join(self.work, "odd labels")
        os.mkdir(folder)
        write(os.path.join(folder, "100.qrs"), '1 a,b 0 0.350 126\n2 "q" 0 1.154 416\n3 a,b 0 2.000 720\n')
        write(os.path.join(folder, "amplitudes.txt"), "0.5\n0.25\n1.5\n")
        result = run(["--summary", "summary.csv", "odd labels"], cwd=self.work)
        self.assertEqual((result.stderr, result.returncode), (b"", 0))
        self.assertEqual(parsed(read(os.path.join(self.work, "summary.csv")))[1:],
                         [["odd labels", '"q"', "1", "0", "0.25", "0.25", "", "0.25", "0.25", "", ""],
                          ["odd labels", "a,b", "2", "0", "1", "1", "0.7071067811865476", "0.55", "1.45", "",
                           ""]])

    def test_links_to_folders_below_a_dir_are_not_followed(self):
        top = os.path.join(self.work, "top")
        shutil.copytree(self.record, os.path.join(top, "inside"))
        os.symlink(self.record, os.path.join(top, "link"))
        os.symlink(os.path.join(self.record, "100.qrs"), os.path.join(top, "file link"))
        result = run(["top"], cwd=self.work)
        self.assertEqual(parsed(result.stdout.decode())[1:],
                         reference_rows(os.path.join(top, "inside"), "top/inside"))
        self.assertEqual((result.stderr, result.returncode), (b"", 0))

    def test_a_pipe_without_a_reader_ends_the_run_and_removes_the_summary(self):
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = subprocess.run([TABLE, "--summary", "summary.csv", "record"], cwd=self.work,
                                    stdout=write_end, stderr=subprocess.PIPE)
        finally:
            os.close(write_end)
        self.assertEqual((result.stderr, result.returncode), (b"", -signal.SIGPIPE))
        self.assert_untouched()

    def test_standard_output_that_fails(self):
        with open("/dev/full", "wb") as full:
            result = subprocess.run([TABLE, "record"], cwd=self.work, stdout=full, stderr=subprocess.PIPE)
        self.assertEqual(result.stderr.decode(),
                         "beat-amplitude-table: standard output: %s\n" % os.strerror(errno.ENOSPC))
        self.assertEqual(result.returncode, 1)

    def test_an_output_that_cannot_be_made(self):
        cases = [("no/table.csv", errno.ENOENT), ("record", errno.EISDIR)]
        for name, code in cases:
            with self.subTest(name=name):
                # Before any folder is read: one without the report says nothing.
                result = run(["-o", name, "-r", "none.txt", "record"], cwd=self.work)
                self.assertEqual(result.stderr.decode(),
                                 "beat-amplitude-table: '%s': %s\n" % (name, os.strerror(code)))
                self.assertEqual(result.returncode, 1)
                self.assert_untouched()


class OutputsAndInputs(unittest.TestCase):
    """No output replaces an input, and one that is not a regular file is
    written in place or refused."""

    def setUp(self):
        self.work = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.work)
        self.record = os.path.join(self.work, "record")
        make_record(self.record)
        measure(self.record)
        write(os.path.join(self.work, "list.txt"), "record\n")
        self.table = run(["record"], cwd=self.work).stdout

    def snapshot(self):
        found = {}
        for top, _, files in os.walk(self.work):
            for name in files:
                path = os.path.join(top, name)
                found[path] = read(path) if stat.S_ISREG(os.lstat(path).st_mode) else os.lstat(path).st_mode
        return found

    def test_an_output_that_is_an_input_is_refused_and_nothing_changes(self):
        os.link(os.path.join(self.record, "amplitudes.txt"), os.path.join(self.work, "linked.csv"))
        cases = [
            ("record", ["-o", "amplitudes.txt", "."], None, "'amplitudes.txt'", "'./amplitudes.txt'"),
            (".", ["--summary", "record/100.qrs", "record"], None, "'record/100.qrs'", "'record/100.qrs'"),
            (".", ["-o", "linked.csv", "record"], None, "'linked.csv'", "'record/amplitudes.txt'"),
            (".", ["-o", "t.csv", "--summary", "list.txt", "-l", "list.txt"], None, "'list.txt'", "'list.txt'"),
            (".", ["-o", "list.txt", "-l", "-"], "list.txt", "'list.txt'", "standard input"),
        ]
        for cwd, args, stdin, output, given in cases:
            with self.subTest(args=args):
                before = self.snapshot()
                if stdin is None:
                    result = run(args, cwd=os.path.join(self.work, cwd))
                else:
                    with open(os.path.join(self.work, stdin), "rb") as list_file:
                        result = subprocess.run([TABLE] + args, cwd=self.work, stdin=list_file,
                                                capture_output=True)
                self.assertEqual(result.stderr.decode(),
                                 "beat-amplitude-table: %s: would replace the input %s\n" % (output, given))
                self.assertEqual((result.stdout, result.returncode), (b"", 1))
                self.assertEqual(self.snapshot(), before)

    def test_a_device_a_fifo_and_standard_output_are_written_in_place(self):
        os.symlink("/proc/self/fd/1", os.path.join(self.work, "to-stdout"))
        cases = [("/dev/stdout", "-o"), ("to-stdout", "-o"), ("/dev/stdout", "--summary")]
        for name, option in cases:
            with self.subTest(name=name, option=option):
                args = [option, name, "record"] if option == "-o" else ["-o", "t.csv", option, name, "record"]
                result = run(args, cwd=self.work)
                self.assertEqual((result.stderr, result.returncode), (b"", 0))
                if option == "-o":
                    self.assertEqual(result.stdout, self.table)
                else:
                    self.assertEqual(result.stdout.decode().split("\n")[0], ",".join(SUMMARY_HEADER))
                    os.remove(os.path.join(self.work, "t.csv"))
                self.assertTrue(stat.S_ISLNK(os.lstat(name if name[0] == "/" else
                                                      os.path.join(self.work, name)).st_mode))
        devices = ["/dev/null"]
        if os.geteuid() == 0:
            # A device node of the work folder's own, which the old code would
            # replace with no harm to the system's.
            node = os.path.join(self.work, "null")
            os.mknod(node, stat.S_IFCHR | 0o666, os.makedev(1, 3))
            try:
                open(node, "wb").close()
                devices.append("null")
            except OSError:  # a file system mounted nodev
                os.remove(node)
        for device in devices:
            with self.subTest(device=device):
                result = run(["-o", device, "record"], cwd=self.work)
                self.assertEqual((result.stdout, result.stderr, result.returncode), (b"", b"", 0))
                status = os.lstat(device if device[0] == "/" else os.path.join(self.work, device))
                self.assertTrue(stat.S_ISCHR(status.st_mode))
                self.assertEqual(status.st_rdev, os.makedev(1, 3))
        fifo = os.path.join(self.work, "fifo")
        os.mkfifo(fifo)
        # The reader is there first, and the table fits in the pipe's buffer.
        reader = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        self.addCleanup(os.close, reader)
        result = run(["-o", "fifo", "record"], cwd=self.work, timeout=60)
        self.assertEqual((result.stdout, result.stderr, result.returncode), (b"", b"", 0))
        self.assertEqual(os.read(reader, 1 << 20), self.table)
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        self.assertEqual(sorted(os.listdir(self.work)),
                         sorted(["record", "list.txt", "to-stdout", "fifo"] + devices[1:]))

    def test_a_socket_is_refused(self):
        path = os.path.join(self.work, "socket")
        server = socket.socket(socket.AF_UNIX)
        self.addCleanup(server.close)
        server.bind(path)
        result = run(["-o", "socket", "record"], cwd=self.work)
        self.assertEqual(result.stderr.decode(),
                         "beat-amplitude-table: 'socket': not a regular file, a character device or a FIFO\n")
        self.assertEqual((result.stdout, result.returncode), (b"", 1))
        self.assertTrue(stat.S_ISSOCK(os.lstat(path).st_mode))
        self.assertEqual(sorted(os.listdir(self.work)), ["list.txt", "record", "socket"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
