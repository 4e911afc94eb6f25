#!/bin/sh
# Times beat-amplitude-table over a cohort of 1,000 copies of one measured
# record against the measurement of the same cohort by beat-amplitude-batch
# (JOBS at a time): runs the two alternately, ROUNDS times each after a
# warm-up run, and prints their median times, each run's time and the ratio.
# The copies are hard links where the file system allows.
#   table_benchmark.sh BUILD_DIR RECORD_DIR [JOBS] [ROUNDS]
set -eu
build=$(cd "$1" && pwd)
record=$(cd "$2" && pwd)
jobs=${3:-$(nproc)}
rounds=${4:-5}
PATH=$build:$PATH
export PATH
# shellcheck disable=SC1091 # checked on its own
. "$(dirname "$0")/cohort_timing.sh"
make_cohort "$build/bench-table" "$record"

measure_command() {
    beat-amplitude-batch -j "$jobs" records 2>batch.err
}
table_command() {
    beat-amplitude-table -o beats.csv --summary summary.csv records
}

spread() {
    sort -n "$1" | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%s to %s", low, high }'
}

measure_command
table_command
rows=$(($(wc -l <beats.csv) - 1))
echo "1000 records, $rows rows; the measurement $jobs at a time; $rounds alternating rounds"
: >measure.times
: >table.times
for _ in $(seq "$rounds"); do
    seconds measure_command >>measure.times
    seconds table_command >>table.times
done
measure_median=$(median measure.times)
table_median=$(median table.times)
echo "beat-amplitude-batch: median $measure_median s ($(spread measure.times) s)"
echo "beat-amplitude-table: median $table_median s ($(spread table.times) s)"
echo "$table_median $measure_median" | awk '{ printf "ratio table / measurement: %.3f\n", $1 / $2 }'
