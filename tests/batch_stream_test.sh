#!/bin/sh
# beat-amplitude-batch's failure lines come as each record ends, with every
# awk of the machine as awk (mawk, gawk, busybox awk, and the one on PATH):
# one record at a time, each record's program waits until the batch has
# written the failure line of the record before it, and then fails itself.
# An awk that held the lines back would leave each program waiting, which
# then fails with a line that says so.
#   batch_stream_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
LC_ALL=C
export LC_ALL
mkdir -p "$build/tests"
work=$(mktemp -d "$build/tests/stream.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
fail() {
    printf '%s\n' "$1" >&2
    exit 1
}

mkdir batch
while IFS= read -r file; do
    cp "$build/$file" batch/
done <"$build/batch-files.txt"
# The program in folder rN: waits (30 s at most) for the mark the test makes
# on the line of rN-1, then fails.
cat >batch/beat-amplitude <<'PROGRAM'
#!/bin/sh
n=${PWD##*/r}
tries=0
while [ "$n" -gt 1 ] && [ ! -e "$MARKS/$((n - 1))" ]; do
    tries=$((tries + 1))
    if [ "$tries" -gt 300 ]; then
        echo "beat-amplitude: r$((n - 1))'s line was not seen" >&2
        exit 1
    fi
    sleep 0.1
done
echo "beat-amplitude: r$n fails" >&2
exit 1
PROGRAM
chmod +x batch/beat-amplitude
records=4
for n in $(seq "$records"); do
    mkdir "r$n"
    : >"r$n/100.qrs"
    echo "r$n"
done >records.list

expected=$(
    for n in $(seq "$records"); do
        echo "beat-amplitude-batch: r$n: beat-amplitude: r$n fails"
    done
    echo "beat-amplitude-batch: 0 of $records records measured, $records failed"
)

# stream AWK...: the run with AWK as awk; each failure line marks its record.
stream() {
    label=$*
    rm -rf marks bin
    mkdir marks bin
    printf '#!/bin/sh\nexec %s "$@"\n' "$*" >bin/awk
    chmod +x bin/awk
    said=$(
        PATH=$work/bin:$PATH MARKS=$work/marks batch/beat-amplitude-batch -j 1 -l records.list 2>&1 >/dev/null |
            while IFS= read -r line; do
                printf '%s\n' "$line"
                n=${line#beat-amplitude-batch: r}
                n=${n%%:*}
                : >"marks/$n"
            done
    )
    [ "$said" = "$expected" ] || fail "with $label as awk, the batch said:
$said"
}
tried=
for awk in mawk gawk; do
    if command -v "$awk" >/dev/null; then
        stream "$awk"
        tried="$tried $awk"
    fi
done
# The batch splits its records at NUL bytes, which busybox awk 1.35 does not.
if command -v busybox >/dev/null; then
    if [ "$(printf 'a\0b\0' | busybox awk 'BEGIN { RS = "\0" } END { print NR }')" = 2 ]; then
        stream busybox awk
        tried="$tried busybox-awk"
    else
        echo "skipped busybox awk: it does not split records at NUL bytes" >&2
    fi
fi
stream "$(command -v awk)"
echo "failure lines streamed with$tried and awk"
