# shellcheck shell=sh
# The parts that the benchmarks over many records share, sourced by
# batch_benchmark.sh and table_benchmark.sh (a cohort of copies of one
# record) and archive_benchmark.sh (the timing alone).

# make_cohort TREE RECORD: TREE/records/r1 to r1000, each with RECORD's two
# files (hard links where the file system allows), made afresh; the shell is
# left in TREE.
make_cohort() {
    rm -rf "$1"
    mkdir -p "$1/records"
    cd "$1" || exit
    for i in $(seq 1000); do
        mkdir "records/r$i"
        for file in 100.qrs 100_extracted.dat; do
            ln "$2/$file" "records/r$i/" 2>/dev/null || cp "$2/$file" "records/r$i/"
        done
    done
}

# seconds COMMAND: runs COMMAND and prints its wall time in seconds.
seconds() {
    start=$(date +%s%N)
    "$1"
    end=$(date +%s%N)
    echo "$(((end - start) / 1000000))" | awk '{ printf "%.3f\n", $1 / 1000 }'
}

# median FILE: the median of the numbers in FILE, one per line.
median() {
    sort -n "$1" | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }'
}
