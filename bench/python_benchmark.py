"""The Python module on a 24-hour two-signal format-212 record: its first
signal and beats read into numpy arrays and every beat measured, against
`beat-amplitude-measure --all` on it (aim: within 1.5 times its time), and
against the field's Python package, wfdb, reading the record and numpy
measuring it (aim: 10 times faster), where wfdb is installed. Alternating
rounds; medians and spreads of wall-clock times.

    python3 python_benchmark.py BUILD_DIR SCRATCH_DIR ROUNDS
"""

import os
import statistics
import subprocess
import sys
import threading
import time

BUILD, SCRATCH, ROUNDS = os.path.abspath(sys.argv[1]), sys.argv[2], int(sys.argv[3])
sys.path.insert(0, os.path.join(BUILD, "python"))

import beat_amplitude  # noqa: E402

RECORD = os.path.join(SCRATCH, "r1")


def tool():
    with open(os.devnull, "wb") as sink:
        subprocess.run(
            [os.path.join(BUILD, "beat-amplitude-measure"), "--all", RECORD], stdout=sink, stderr=sink, check=True
        )


def module_arrays():
    record = beat_amplitude.read_record(RECORD)
    return beat_amplitude.measure(record.signal, record.positions, leave_out=True)


def module_streamed():
    return beat_amplitude.measure_record(RECORD)


def wfdb_and_numpy():
    import numpy  # pylint: disable=import-outside-toplevel
    import wfdb  # pylint: disable=import-outside-toplevel

    signal = wfdb.rdrecord(RECORD, channels=[0]).p_signal[:, 0].astype(numpy.float32)
    positions = wfdb.rdann(RECORD, "atr").sample
    inside = positions + 37 < len(signal)
    return signal[positions[inside] + 16] - signal[positions[inside] + 37]


def main():
    if not os.path.exists(RECORD + ".hea"):
        subprocess.run([os.path.join(BUILD, "make-archive"), SCRATCH, "1", "86400"], check=True)
    runs = {
        "beat-amplitude-measure --all": tool,
        "read_record + measure": module_arrays,
        "measure_record": module_streamed,
    }
    try:
        import wfdb  # noqa: F401 pylint: disable=import-outside-toplevel,unused-import

        runs["wfdb.rdrecord + rdann, numpy"] = wfdb_and_numpy
    except ImportError:
        print("wfdb is not installed: the field's Python package is not measured")
    times = {name: [] for name in runs}
    for run in runs.values():  # the record in the page cache, the module loaded
        run()
    for _ in range(ROUNDS):
        for name, run in runs.items():
            start = time.perf_counter()
            run()
            times[name].append(time.perf_counter() - start)
    tool_median = statistics.median(times["beat-amplitude-measure --all"])
    print("24-hour record, two signals of format 212, %d rounds (median, min to max):" % ROUNDS)
    for name, seconds in times.items():
        median = statistics.median(seconds)
        print(
            "  %-32s %.4f s (%.4f to %.4f)  %.2fx the tool"
            % (name, median, min(seconds), max(seconds), median / tool_median)
        )
    print("aim: read_record + measure within 1.5x the tool; wfdb at least 10x slower where measured")
    # The reading releases the interpreter's lock: threads read at once.
    start = time.perf_counter()
    for _ in range(4):
        module_streamed()
    one_by_one = time.perf_counter() - start
    threads = [threading.Thread(target=module_streamed) for _ in range(4)]
    start = time.perf_counter()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    print(
        "measure_record 4 times: %.4f s one after another, %.4f s in 4 threads"
        % (one_by_one, time.perf_counter() - start)
    )


main()
