#!/bin/sh
# Times beat-amplitude-batch -O, and -O --all (every beat), over an archive
# of 100 half-hour two-signal format-212 MIT records, made by make-archive,
# against import-then-batch:
# beat-amplitude-import of every record into a tree (JOBS at a time, with
# xargs -P), then beat-amplitude-batch over the tree. Runs the two
# alternately, ROUNDS times each after a warm-up run of each, and prints
# their median times, the ratio of each round and their median, and the
# peak scratch space: the direct run's TMPDIR, watched every 20 ms, and the
# tree's signal text.
#   archive_benchmark.sh BUILD_DIR ARCHIVE_DIR [JOBS] [ROUNDS]
set -eu
build=$(cd "$1" && pwd)
archive=$(cd "$2" && pwd)
jobs=${3:-$(nproc)}
rounds=${4:-5}
work=$build/bench-archive-runs
PATH=$build:$PATH
export PATH
# shellcheck disable=SC1091 # checked on its own
. "$(dirname "$0")/cohort_timing.sh"

rm -rf "$work"
mkdir -p "$work/tmp"
cd "$work"
ln -s "$archive" db
count=$(wc -l <db/RECORDS)

# The direct run, with the batch's OPTIONS, with its TMPDIR's size (KiB)
# noted as it runs.
direct() {
    rm -rf out
    (
        peak=0
        while [ ! -e direct.done ]; do
            used=$(du -sk tmp 2>/dev/null | cut -f 1) || used=0
            [ "${used:-0}" -le "$peak" ] || peak=$used
            echo "$peak" >direct.peak
            sleep 0.02
        done
    ) &
    watcher=$!
    TMPDIR=$work/tmp beat-amplitude-batch -j "$jobs" "$@" -O out db 2>direct.err
    : >direct.done
    wait "$watcher"
    rm direct.done
    grep -qx "beat-amplitude-batch: $count of $count records measured, 0 failed" direct.err
}
every_beat() {
    direct --all
}
# Import every record into a tree, then measure the tree; the tree's signal
# text is the scratch space.
import_then_batch() {
    rm -rf tree
    # shellcheck disable=SC2016 # the script's own arguments
    find db/ -name '*.hea' -print0 |
        xargs -0 -n 1 -P "$jobs" sh -c 'name=${1##*/}; beat-amplitude-import -o "tree/${name%.hea}" "$1"' sh
    beat-amplitude-batch -j "$jobs" tree 2>tree.err
    grep -qx "beat-amplitude-batch: $count of $count records measured, 0 failed" tree.err
    du -ck tree/*/100_extracted.dat | tail -n 1 | cut -f 1 >tree.peak
}

echo "$count records of $(du -sh "$archive" | cut -f 1) (MIT, format 212), $jobs at a time, $rounds alternating rounds"
direct
every_beat
import_then_batch
: >direct.times
: >all.times
: >tree.times
: >peaks
for round in $(seq "$rounds"); do
    # Each starts every second round, so that neither has the warmer machine.
    if [ $((round % 2)) -eq 1 ]; then
        seconds direct >>direct.times
        cat direct.peak >>peaks
        seconds every_beat >>all.times
        seconds import_then_batch >>tree.times
    else
        seconds import_then_batch >>tree.times
        seconds every_beat >>all.times
        seconds direct >>direct.times
        cat direct.peak >>peaks
    fi
done
record=$(du -ck tree/r1/100_extracted.dat tree/r1/100.qrs | tail -n 1 | cut -f 1)
echo "beat-amplitude-batch -O:  median $(median direct.times) s ($(tr '\n' ' ' <direct.times)s)"
echo "beat-amplitude-batch -O --all: median $(median all.times) s ($(tr '\n' ' ' <all.times)s)"
echo "import, then batch:       median $(median tree.times) s ($(tr '\n' ' ' <tree.times)s)"
paste -d ' ' direct.times tree.times | awk '{ printf "%.3f\n", $1 / $2 }' >ratios
echo "ratio direct / import-then-batch: median $(median ratios), from $(sort -n ratios | head -n 1)" \
    "to $(sort -n ratios | tail -n 1) ($(tr '\n' ' ' <ratios | sed 's/ $//'))"
echo "peak scratch space: direct $(sort -n peaks | tail -n 1) KiB (JOBS x one record's two files:" \
    "$((jobs * record)) KiB); import-then-batch $(cat tree.peak) KiB"
