"""beat-amplitude-plot on generated records: the figure renders, the data it
hands gnuplot are the table's rows, and no folder name can add a gnuplot
command.

    python3 plot_test.py BUILD_DIR
"""

import csv
import errno
import io
import math
import os
import re
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

BUILD = os.path.abspath(sys.argv.pop(1))
PLOT = os.path.join(BUILD, "beat-amplitude-plot")
TABLE = os.path.join(BUILD, "beat-amplitude-table")
PROGRAM = os.path.join(BUILD, "beat-amplitude")
GNUPLOT = shutil.which("gnuplot")
RSVG = shutil.which("rsvg-convert")
TRY_HELP = "Try 'beat-amplitude-plot --help' for more information.\n"


def read(path):
    with open(path, encoding="utf-8", newline="") as file:
        return file.read()


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as file:
        file.write(text)


def make_measured_record(folder, labels):
    """The example record (1000 beats measured) in `folder`, beat line i
    labelled labels[i % len(labels)], with some beats made not finite."""
    shutil.copytree(os.path.join(BUILD, "example"), folder)
    beats = read(os.path.join(folder, "100.qrs")).splitlines()
    out = []
    for i, line in enumerate(beats):
        columns = line.split(" ")
        columns[1] = labels[i % len(labels)]
        out.append(" ".join(columns))
    write(os.path.join(folder, "100.qrs"), "\n".join(out) + "\n")
    samples = read(os.path.join(folder, "100_extracted.dat")).split("\n")
    for beat, value in {1: "inf", 4: "nan", 9: "-inf"}.items():
        samples[int(beats[beat].split()[4]) + 16] = value
    write(os.path.join(folder, "100_extracted.dat"), "\n".join(samples))
    with open(os.path.join(folder, "amplitudes.txt"), "wb") as report:
        subprocess.run([PROGRAM], cwd=folder, stdout=report, check=True)


def table_rows(folder):
    result = subprocess.run([TABLE, folder], capture_output=True, check=True)
    return list(csv.DictReader(io.StringIO(result.stdout.decode(), newline="")))


def svg_text(path):
    """The text of an SVG file, which must be well-formed XML."""
    return " ".join(ElementTree.parse(path).getroot().itertext())


@unittest.skipUnless(GNUPLOT and RSVG, "needs gnuplot (gnuplot-nox) and rsvg-convert (librsvg2-bin)")
class Figure(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="plot.", dir=os.path.join(BUILD, "tests"))
        self.addCleanup(shutil.rmtree, self.work)
        self.tmp = os.path.join(self.work, "tmp")
        os.mkdir(self.tmp)
        self.environment = dict(os.environ, TMPDIR=self.tmp)

    def plot(self, args, path=None):
        environment = dict(self.environment)
        if path is not None:
            environment["PATH"] = path
        return subprocess.run([PLOT] + args, cwd=self.work, env=environment, capture_output=True)

    def assert_no_temporary_left(self):
        self.assertEqual(os.listdir(self.tmp), [])
        self.assertEqual([n for n in os.listdir(self.work) if n.startswith(".")], [])

    def test_a_figure_of_several_labels_renders_and_plots_the_tables_rows(self):
        record = os.path.join(self.work, "record")
        make_measured_record(record, ["N", "N", "V", "N", "A", "N", "N", "N", "V"])
        # Measured by beat-amplitude-measure -d: its signal and unit are named.
        write(os.path.join(record, "description.txt"), "record: rec.hea\nsignal: MLII\nunit: uV\n")
        # A gnuplot on PATH that keeps what it is handed before drawing it.
        kept = os.path.join(self.work, "kept")
        stubs = os.path.join(self.work, "stubs")
        os.mkdir(kept)
        os.mkdir(stubs)
        write(os.path.join(stubs, "gnuplot"),
              '#!/bin/sh\ncp -- * %s/ && exec %s "$@"\n' % (shlex.quote(kept), shlex.quote(GNUPLOT)))
        os.chmod(os.path.join(stubs, "gnuplot"), 0o755)
        result = self.plot(["-o", "figure.svg", "record"], path=stubs + os.pathsep + os.environ["PATH"])
        self.assertEqual((result.stdout, result.stderr, result.returncode), (b"", b"", 0))
        self.assert_no_temporary_left()

        rows = table_rows(record)
        finite = [row for row in rows if math.isfinite(float(row["amplitude"]))]
        self.assertEqual(len(rows) - len(finite), 3)
        script = read(os.path.join(kept, "figure.gp"))
        # A 13-minute record: time in minutes.
        titles = re.findall(r"index \d+ using \(\$1\*60\):2 with points .* title '([^']*) \((\d+)\)'", script)
        self.assertEqual(sorted(label for label, _ in titles), ["A", "N", "V"])
        blocks = read(os.path.join(kept, "points.dat")).split("\n\n\n")
        self.assertEqual(len(blocks), len(titles))
        for (label, count), block in zip(titles, blocks):
            want = [row for row in finite if row["label"] == label]
            got = [line.split(" ") for line in block.strip("\n").split("\n")]
            self.assertEqual(int(count), len(want))
            self.assertEqual([(line[1], line[2]) for line in got], [(r["amplitude"], r["beat"]) for r in want])
            for line, row in zip(got, want):
                self.assertTrue(math.isclose(float(line[0]), float(row["time"]) / 3600, rel_tol=1e-9))
        normal = [float(row["amplitude"]) for row in finite if row["label"] == "N"]
        medians = [float(line.split(" ")[1]) for line in read(os.path.join(kept, "median.dat")).splitlines()]
        want = [statistics.median(normal[max(0, k - 15):k + 16]) for k in range(len(normal))]
        self.assertEqual(len(medians), len(want))
        for got, value in zip(medians, want):
            self.assertTrue(math.isclose(got, value, rel_tol=1e-9), (got, value))

        text = svg_text(os.path.join(self.work, "figure.svg"))
        self.assertIn("record, MLII", text)
        self.assertIn("1000 beats; 3 with an amplitude that is not finite (inf, nan), not plotted", text)
        self.assertIn("amplitude (uV)", text)
        self.assertIn("time (minutes)", text)
        rendered = subprocess.run([RSVG, "-o", os.path.join(self.work, "figure.png"), "figure.svg"],
                                  cwd=self.work, capture_output=True)
        self.assertEqual((rendered.stderr, rendered.returncode), (b"", 0))
        with open(os.path.join(self.work, "figure.png"), "rb") as png:
            self.assertEqual(png.read(8), b"\x89PNG\r\n\x1a\n")

    def test_png_by_its_name(self):
        record = os.path.join(self.work, "record")
        make_measured_record(record, ["N", "V"])
        result = self.plot(["-o", "figure.png", "-u", "µV", "record"])
        self.assertEqual((result.stderr, result.returncode), (b"", 0))
        with open(os.path.join(self.work, "figure.png"), "rb") as png:
            self.assertEqual(png.read(8), b"\x89PNG\r\n\x1a\n")
        result = self.plot(["record"])
        self.assertEqual((result.stderr, result.returncode), (b"", 0))
        self.assertIn("1000 beats", svg_text(os.path.join(record, "amplitudes.svg")))
        self.assert_no_temporary_left()

    def test_a_day_of_beats_in_hours_with_the_median_of_runs(self):
        """30,000 beats over ten hours: time in hours, the median of each
        run of 73 N beats (a 400th of them), a PNG of the fixed size."""
        record = os.path.join(self.work, "day")
        os.mkdir(record)
        beats, amplitudes = [], []
        for k in range(30000):
            label = "V" if k % 50 == 49 else "N"
            beats.append("%d %s 0 %.3f %d\n" % (k + 1, label, k * 1.2, k * 432))
            amplitudes.append("%g\n" % (0.5 + 0.1 * math.sin(k / 3000) + (k % 7) * 0.01))
        write(os.path.join(record, "100.qrs"), "".join(beats))
        write(os.path.join(record, "amplitudes.txt"), "".join(amplitudes))
        write(os.path.join(record, "description.txt"), "signal: V5\nunit: mV\n")
        for name in ["day.png", "day.svg"]:
            result = self.plot(["-o", name, "day"])
            self.assertEqual((result.stderr, result.returncode), (b"", 0))
        with open(os.path.join(self.work, "day.png"), "rb") as png:
            header = png.read(24)
        self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual((int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")), (1100, 550))
        text = svg_text(os.path.join(self.work, "day.svg"))
        self.assertIn("day, V5", text)
        self.assertIn("time (hours)", text)
        self.assertIn("N, median of each 73", text)
        # Every amplitude finite: the note counts the beats alone.
        self.assertIn("30000 beats", text)
        self.assertNotIn("not finite", text)
        self.assert_no_temporary_left()

    def test_no_folder_name_adds_a_gnuplot_command(self):
        # Each name, read by gnuplot unquoted, would make a file in the
        # temporary folder's parent, which the test gives.
        names = ["a'; system(\"touch ../pwned\"); '",
                 "b\nsystem(\"touch ../pwned\")\n",
                 "c\" . system(\"touch ../pwned\") . \"`touch ../pwned`@x",
                 "d' . \"\\n\" . system(\"touch ../pwned\") . '\\"]
        # A label is a gnuplot string too; a beat line's column may hold a tab.
        label = "q'.system(\"touch\t../pwned\").'"
        for name in names:
            with self.subTest(name=name):
                record = os.path.join(self.work, name)
                make_measured_record(record, ["N", label])
                result = self.plot(["-o", "figure.svg", "--", name])
                self.assertEqual((result.stderr, result.returncode), (b"", 0))
                self.assertFalse(os.path.exists(os.path.join(self.work, "pwned")))
                text = svg_text(os.path.join(self.work, "figure.svg"))
                self.assertTrue(name.replace("\n", "\\012") in text, "no title")
                self.assertTrue(label.replace("\t", "\\011") + " (" in text, "no label")
                shutil.rmtree(os.path.join(self.work, name.split("/")[0]))
        self.assert_no_temporary_left()

    def test_names_that_start_with_a_quote_or_hold_the_end_of_an_xml_section(self):
        # gnuplot reads two quotes at a string's start as an empty string, and
        # the text of an SVG cannot hold ]]>, which is shown with > as \076.
        label = "'x]]>"
        for name in ["'quoted", "a]]>b", "''"]:
            with self.subTest(name=name):
                record = os.path.join(self.work, name)
                make_measured_record(record, ["N", label])
                result = self.plot(["-o", "figure.svg", "--", name])
                self.assertEqual((result.stderr, result.returncode), (b"", 0))
                text = svg_text(os.path.join(self.work, "figure.svg"))
                self.assertIn(name.replace("]]>", "]]\\076"), text)
                self.assertIn(label.replace("]]>", "]]\\076") + " (", text)
                shutil.rmtree(record)
        self.assert_no_temporary_left()

    def test_without_gnuplot_one_line_names_the_package(self):
        record = os.path.join(self.work, "record")
        make_measured_record(record, ["N"])
        # Every program of the system but gnuplot.
        path = os.path.join(self.work, "path")
        os.mkdir(path)
        for folder in ("/usr/bin", "/bin"):
            for name in os.listdir(folder):
                if name != "gnuplot" and not os.path.exists(os.path.join(path, name)):
                    os.symlink(os.path.join(folder, name), os.path.join(path, name))
        result = self.plot(["record"], path=path)
        self.assertEqual(result.stderr.decode(),
                         "beat-amplitude-plot: gnuplot not found: install it (Debian: gnuplot-nox)\n")
        self.assertEqual(result.returncode, 1)
        self.assertFalse(os.path.exists(os.path.join(record, "amplitudes.svg")))

    def test_the_tables_refusal_names_the_folder(self):
        cases = [("100.qrs", "1 N 0 0.350 126\n", "100.qrs but no amplitudes.txt"),
                 ("amplitudes.txt", "0.5\n", "amplitudes.txt but no 100.qrs")]
        for file, text, message in cases:
            with self.subTest(file=file):
                folder = os.path.join(self.work, "odd\nrecord")
                os.mkdir(folder)
                write(os.path.join(folder, file), text)
                result = self.plot(["odd\nrecord"])
                shutil.rmtree(folder)
                self.assertEqual(result.stderr.decode(),
                                 "beat-amplitude-plot: 'odd\\012record': %s\n" % message)
                self.assertEqual((result.stdout, result.returncode), (b"", 1))
        self.assert_no_temporary_left()

    def test_a_record_without_a_finite_amplitude(self):
        folder = os.path.join(self.work, "record")
        os.mkdir(folder)
        write(os.path.join(folder, "100.qrs"), "1 N 0 0.350 126\n2 V 0 1.154 416\n")
        write(os.path.join(folder, "amplitudes.txt"), "inf\nnan\n")
        result = self.plot(["record"])
        self.assertEqual(result.stderr.decode(), "beat-amplitude-plot: 'record': no finite amplitude to plot\n")
        self.assertEqual(result.returncode, 1)
        self.assertEqual(sorted(os.listdir(folder)), ["100.qrs", "amplitudes.txt"])
        self.assert_no_temporary_left()

    def test_usage_errors_exit_2(self):
        os.mkdir(os.path.join(self.work, "dir"))
        cases = [
            ([], "no DIR given"),
            (["dir", "dir"], "one DIR only"),
            (["dir", "-o", "x.png"], "one DIR only: options come before DIR (-o after it)"),
            (["-x", "dir"], "unknown option -x"),
            (["--resmaple", "dir"], "unknown option --resmaple"),
            (["-o", "x.svg", "--frob=1", "dir"], "unknown option --frob"),
            (["-o"], "option -o needs a value"),
            (["-o", "figure.pdf", "dir"], "-o 'figure.pdf': FILE must end in .svg or .png"),
            (["missing"], "'missing': %s" % os.strerror(errno.ENOENT)),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                result = self.plot(args)
                self.assertEqual(result.stderr.decode(), "beat-amplitude-plot: %s\n%s" % (message, TRY_HELP))
                self.assertEqual((result.stdout, result.returncode), (b"", 2))
        self.assert_no_temporary_left()


if __name__ == "__main__":
    unittest.main(verbosity=2)
