#!/bin/sh
# Times beat-amplitude-batch against the xargs -P command it replaces, over
# 1,000 copies of one record at the same JOBS: runs the two alternately,
# ROUNDS times each after a warm-up run, and prints their median times and
# the ratio. The copies are hard links where the file system allows.
#   batch_benchmark.sh BUILD_DIR RECORD_DIR [JOBS] [ROUNDS]
set -eu
build=$(cd "$1" && pwd)
record=$(cd "$2" && pwd)
jobs=${3:-$(nproc)}
rounds=${4:-5}
PATH=$build:$PATH
export PATH
# shellcheck disable=SC1091 # checked on its own
. "$(dirname "$0")/cohort_timing.sh"
make_cohort "$build/bench-batch" "$record"

# The command for many records that the README gave before
# beat-amplitude-batch, at JOBS at a time.
xargs_command() {
    find records -name 100.qrs -print0 | xargs -0 -n 1 -P "$jobs" sh -c 'cd "${1%/*}" && beat-amplitude > amplitudes.txt.part && mv amplitudes.txt.part amplitudes.txt || { rm -f amplitudes.txt.part; echo "beat-amplitude: failed in ${1%/*}" >&2; exit 1; }' sh
}
batch_command() {
    beat-amplitude-batch -j "$jobs" records 2>batch.err
    grep -qx 'beat-amplitude-batch: 1000 of 1000 records measured, 0 failed' batch.err
}

lines=$(wc -l <"$record/100_extracted.dat")
echo "1000 records of $lines samples, $jobs at a time, $rounds alternating rounds"
xargs_command
batch_command
: >xargs.times
: >batch.times
for _ in $(seq "$rounds"); do
    seconds xargs_command >>xargs.times
    seconds batch_command >>batch.times
done
xargs_median=$(median xargs.times)
batch_median=$(median batch.times)
echo "xargs -P command:     median $xargs_median s ($(tr '\n' ' ' <xargs.times)s)"
echo "beat-amplitude-batch: median $batch_median s ($(tr '\n' ' ' <batch.times)s)"
echo "$batch_median $xargs_median" | awk '{ printf "ratio batch / xargs: %.3f\n", $1 / $2 }'
