#!/bin/sh
# Times beat-amplitude-batch against a bare xargs -0 -n 1 -P JOBS command
# that does the same without its rules, over 1,000 copies of one record at
# the same JOBS: after a warm-up run of each, ROUNDS rounds, each a run of
# the two in turn (the first of the pair alternating from round to round).
# Prints each command's median time and spread, the ratio batch / xargs of
# each round, their median and spread, and whether the median ratio meets
# the aim (AIM, 1.15 by default). Every run's reports are checked against a
# report of the program run directly. The copies are hard links where the
# file system allows.
#   batch_benchmark.sh BUILD_DIR RECORD_DIR [JOBS] [ROUNDS] [AIM]
set -eu
build=$(cd "$1" && pwd)
record=$(cd "$2" && pwd)
jobs=${3:-$(nproc)}
rounds=${4:-9}
aim=${5:-1.15}
PATH=$build:$PATH
export PATH
# shellcheck disable=SC1091 # checked on its own
. "$(dirname "$0")/cohort_timing.sh"
make_cohort "$build/bench-batch" "$record"
(cd "$record" && beat-amplitude) >expected.txt

# The bare command for many records that the README gave before
# beat-amplitude-batch, at JOBS at a time.
xargs_command() {
    find records -name 100.qrs -print0 | xargs -0 -n 1 -P "$jobs" sh -c 'cd "${1%/*}" && beat-amplitude > amplitudes.txt.part && mv amplitudes.txt.part amplitudes.txt || { rm -f amplitudes.txt.part; echo "beat-amplitude: failed in ${1%/*}" >&2; exit 1; }' sh
}
batch_command() {
    beat-amplitude-batch -j "$jobs" records 2>batch.err
    grep -qx 'beat-amplitude-batch: 1000 of 1000 records measured, 0 failed' batch.err
}
# checked COMMAND: COMMAND's time, once its 1,000 reports are checked (and
# removed, so that each run writes them afresh).
checked() {
    seconds "$1"
    sums=$(find records -name amplitudes.txt -exec md5sum {} + | awk '{ print $1 }' | sort | uniq -c)
    [ "$sums" = "$(printf '%7d %s' 1000 "$(md5sum <expected.txt | awk '{ print $1 }')")" ] ||
        { echo "$1 gave wrong or too few reports: $sums" >&2 && exit 1; }
    find records -name amplitudes.txt -delete
}
spread() {
    sort -n "$1" | awk 'NR == 1 { low = $1 } { high = $1 } END { printf "%s to %s", low, high }'
}

lines=$(wc -l <"$record/100_extracted.dat")
echo "1000 records of $lines samples, $jobs at a time, $rounds rounds, the pair's order alternating"
checked xargs_command >/dev/null
checked batch_command >/dev/null
: >xargs.times
: >batch.times
: >ratios
for round in $(seq "$rounds"); do
    if [ $((round % 2)) -eq 1 ]; then
        x=$(checked xargs_command)
        b=$(checked batch_command)
    else
        b=$(checked batch_command)
        x=$(checked xargs_command)
    fi
    echo "$x" >>xargs.times
    echo "$b" >>batch.times
    echo "$b $x" | awk '{ printf "%.3f\n", $1 / $2 }' >>ratios
done
echo "xargs -P command:     median $(median xargs.times) s, $(spread xargs.times) s"
echo "beat-amplitude-batch: median $(median batch.times) s, $(spread batch.times) s"
echo "ratio batch / xargs, each round: $(paste -sd ' ' ratios)"
ratio=$(median ratios)
echo "ratio batch / xargs: median $ratio, $(spread ratios)"
if awk -v r="$ratio" -v aim="$aim" 'BEGIN { exit !(r <= aim) }'; then
    echo "aim met: the median ratio $ratio is within $aim"
else
    echo "AIM MISSED: the median ratio $ratio is above $aim"
fi
