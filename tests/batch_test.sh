#!/bin/sh
# beat-amplitude-batch over generated trees of records, as a table of runs:
# each row gives the command, its exit status, its standard output and its
# standard error, compared whole (failure lines in any order, the summary
# last), and a check of the reports it leaves.
#   batch_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
batch=$build/beat-amplitude-batch
program=$build/beat-amplitude
mkdir -p "$build/tests"
work=$(mktemp -d "$build/tests/batch.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
    printf '%s\n' "$1" >&2
    exit 1
}

mkdir good
"$build/make-record" good 30
nl='
'

# record DIR N: a good record of the first N beats, so that each folder's
# report differs from the others'.
record() {
    mkdir -p "$1"
    head -n "$2" good/100.qrs >"$1/100.qrs"
    cp good/100_extracted.dat "$1/"
}

# broken DIR N: a record whose beat N lies outside its signal, with the
# report of an earlier run; the file "broken" marks it for the checks.
broken() {
    record "$1" 3
    printf '%d N 0 0 %d\n' "$2" $((20000 + $2)) >>"$1/100.qrs"
    echo "an earlier report" >"$1/amplitudes.txt"
    : >"$1/broken"
}

# failure DIR: the line the batch writes for a broken record: its folder,
# a line break shown as '?', and beat-amplitude's own message.
failure() {
    message=$(cd "$1" && ! "$program" 2>&1 >/dev/null) || fail "$1 did not fail"
    printf 'beat-amplitude-batch: %s: %s\n' "$(printf '%s' "$1" | tr '\n' '?')" "$message"
}

# odd_tree ROOT: seven good records, six of them with folder names that a
# careless script splits, expands or reads as options.
odd_tree() {
    record "$1/plain" 10
    i=10
    for name in "with space" "it's \"quoted\"" -dash "new${nl}line" "a\$b \`c\` *" 'back\slash'; do
        i=$((i + 1))
        record "$1/deeper/$name" "$i"
    done
}
odd_tree odd
odd_tree named
odd_tree pristine

# 50 broken records among 10 good ones, and one broken with a line break in
# its name.
for i in $(seq 1 60); do
    if [ $((i % 6)) -eq 0 ]; then
        record "many/r$i" "$i"
    else
        broken "many/r$i" "$i"
    fi
done
broken "many/new${nl}line" 61
{
    for i in $(seq 1 60); do
        [ $((i % 6)) -eq 0 ] || failure "many/r$i"
    done
    failure "many/new${nl}line"
    echo "beat-amplitude-batch: 10 of 61 records measured, 51 failed"
} >many.err

"$batch" -h >usage
[ "$(head -n 1 usage)" = "usage: beat-amplitude-batch [-j JOBS] [-o NAME] DIR..." ] ||
    fail "-h gives no usage: $(cat usage)"
# usage_error MESSAGE: the whole of a usage error's output.
usage_error() {
    printf 'beat-amplitude-batch: %s\n' "$1"
    cat usage
}

# The checks that follow a run.
# reports NAME: every record below the current folder has its correct report
# in NAME, as beat-amplitude gives it run directly, unless it is broken, in
# which case it has none; no temporary file is left.
reports() {
    find . -name 100.qrs -exec sh -c '
        program=$1 name=$2
        shift 2
        for qrs; do
            dir=${qrs%/100.qrs}
            if [ -e "$dir/broken" ]; then
                [ ! -e "$dir/$name" ] || { echo "$dir kept a report"; exit 1; }
            else
                (cd "$dir" && "$program") | cmp -s - "$dir/$name" ||
                    { echo "$dir has a wrong or no report"; exit 1; }
            fi
        done' sh "$program" "$1" {} + >&2 || return 1
    left=$(find . -name '*.part')
    [ -z "$left" ] || fail "temporary files left: $left"
}
untouched() {
    [ -z "$(find pristine -name amplitudes.txt)" ]
}

# The batch script alone, and beside a program that fails without a word.
mkdir alone beside-silent
cp "$batch" alone/
cp "$batch" beside-silent/
printf '#!/bin/sh\nexit 3\n' >beside-silent/beat-amplitude
chmod +x beside-silent/beat-amplitude
# A program that prints the report it finds: the old report must stay whole
# while the new one is written.
mkdir beside-reader kept
cp "$batch" beside-reader/
printf '#!/bin/sh\ncat amplitudes.txt\n' >beside-reader/beat-amplitude
chmod +x beside-reader/beat-amplitude
echo "an earlier report" >kept/amplitudes.txt
: >kept/100.qrs
# A beat-amplitude on PATH that must lose to the one beside the script.
mkdir decoy
printf '#!/bin/sh\necho decoy\n' >decoy/beat-amplitude
chmod +x decoy/beat-amplitude

: >none
printf 'beat-amplitude-batch: 7 of 7 records measured, 0 failed\n' >odd.err
printf 'beat-amplitude-batch: 1 of 1 record measured, 0 failed\n' >kept.err
printf 'beat-amplitude-batch: 0 of 0 records measured, 0 failed\n' >empty.err
mkdir empty
mkdir -p lists/listed-without-inputs
printf 'odd/plain\n\nlists/listed-without-inputs\n' >lists/list
: >lists/listed-without-inputs/broken
{
    printf 'beat-amplitude-batch: lists/listed-without-inputs: %s\n' \
        "$(cd lists/listed-without-inputs && ! "$program" 2>&1 >/dev/null)"
    echo "beat-amplitude-batch: 1 of 2 records measured, 1 failed"
} >list.err
broken dash-top/-broken 1
{
    failure dash-top/-broken | sed 's|: dash-top/|: ./|'
    echo "beat-amplitude-batch: 0 of 1 record measured, 1 failed"
} >dash.err
{
    echo "beat-amplitude-batch: odd/plain: beat-amplitude exited with status 3"
    echo "beat-amplitude-batch: 0 of 1 record measured, 1 failed"
} >silent.err
{
    echo "beat-amplitude-batch: ../odd/plain: beat-amplitude exited with status 3"
    echo "beat-amplitude-batch: 0 of 1 record measured, 1 failed"
} >silent-here.err
printf 'beat-amplitude-batch: beat-amplitude: not found beside %s nor on PATH\n' "$work/alone" >alone.err
usage_error "unknown option -x" >unknown.err
usage_error "no DIR given" >nodir.err
usage_error "nosuch: No such file or directory" >nosuch.err
usage_error "good/100.qrs: Not a directory" >notdir.err
usage_error "-j 0: JOBS must be a whole number above 0" >j0.err
usage_error "-j two: JOBS must be a whole number above 0" >jtwo.err
usage_error "option -j needs a value" >jvalue.err
usage_error "-o 100.qrs: NAME must be a file name other than the inputs'" >oinput.err
usage_error "-o a/b: NAME must be a file name other than the inputs'" >oslash.err
usage_error "-l LIST takes no DIR" >listdir.err

# row LABEL STATUS STDOUT STDERR CHECK COMMAND...: runs COMMAND in the work
# folder and compares its exit status, standard output and standard error
# (failure lines sorted, the summary kept last); then runs CHECK.
row() {
    label=$1 want_status=$2 want_out=$3 want_err=$4 check=$5
    shift 5
    status=0
    "$@" >out 2>err || status=$?
    [ "$status" -eq "$want_status" ] || fail "$label: exit status $status, expected $want_status"
    cmp -s "$want_out" out || fail "$label: standard output differs:$nl$(cat out)"
    if ! { sed '$d' "$want_err" | sort && tail -n 1 "$want_err"; } >want.sorted ||
        ! { sed '$d' err | sort && tail -n 1 err; } >err.sorted ||
        ! cmp -s want.sorted err.sorted; then
        fail "$label: standard error differs:$nl$(diff want.sorted err.sorted)"
    fi
    $check || fail "$label: the check $check failed"
}
odd_reports() { (cd odd && reports amplitudes.txt); }
named_reports() { (cd named && reports report.txt) && [ -z "$(find named -name amplitudes.txt)" ]; }
many_reports() { (cd many && reports amplitudes.txt); }
list_reports() { (cd lists && reports amplitudes.txt) && [ -s odd/plain/amplitudes.txt ]; }
dash_reports() { (cd dash-top && reports amplitudes.txt); }
kept_report() { [ "$(cat kept/amplitudes.txt)" = "an earlier report" ]; }
silent_reports() { [ ! -e odd/plain/amplitudes.txt ]; }

row "odd folder names" 0 none odd.err odd_reports "$batch" odd
row "odd folder names, again over the reports" 0 none odd.err odd_reports "$batch" -j 3 odd/
row "-o NAME" 0 none odd.err named_reports "$batch" -o report.txt named
row "51 failures at -j 8" 1 none many.err many_reports "$batch" -j 8 many
row "51 failures at -j 16" 1 none many.err many_reports "$batch" -j 16 many
row "51 failures at -j 61" 1 none many.err many_reports "$batch" -j 61 many
row "a list of folders" 1 none list.err list_reports "$batch" -l lists/list
row "a DIR with a leading dash" 1 none dash.err dash_reports sh -c 'cd dash-top && "$1" -j 2 -- -broken' sh "$batch"
row "no record" 0 none empty.err untouched "$batch" empty
row "on PATH when not beside" 0 none odd.err odd_reports env PATH="$build:$PATH" "$work/alone/beat-amplitude-batch" odd
row "beside before PATH" 0 none odd.err odd_reports env PATH="$work/decoy:$PATH" "$batch" odd
row "not found" 1 none alone.err untouched env PATH=/usr/bin:/bin "$work/alone/beat-amplitude-batch" pristine
row "a program that fails without a word" 1 none silent.err silent_reports "$work/beside-silent/beat-amplitude-batch" odd/plain
row "the old report whole during the run" 0 none kept.err kept_report "$work/beside-reader/beat-amplitude-batch" kept
row "run by sh from its own folder" 1 none silent-here.err silent_reports sh -c 'cd beside-silent && sh beat-amplitude-batch ../odd/plain'
row "-h" 0 usage none untouched "$batch" -h
row "unknown option" 2 none unknown.err untouched "$batch" -x pristine
row "no DIR" 2 none nodir.err untouched "$batch" -j 2
row "missing DIR" 2 none nosuch.err untouched "$batch" pristine nosuch
row "DIR not a folder" 2 none notdir.err untouched "$batch" good/100.qrs
row "-j 0" 2 none j0.err untouched "$batch" -j 0 pristine
row "-j two" 2 none jtwo.err untouched "$batch" -j two pristine
row "-j without a value" 2 none jvalue.err untouched "$batch" -j
row "-o an input" 2 none oinput.err untouched "$batch" -o 100.qrs pristine
row "-o a path" 2 none oslash.err untouched "$batch" -o a/b pristine
row "-l and a DIR" 2 none listdir.err untouched "$batch" -l lists/list pristine

# On a terminal, a progress line as well.
script -qec "'$batch' -j 8 many" /dev/null >typescript || :
grep -q "beat-amplitude-batch: [0-9]* of 61 records done" typescript ||
    fail "no progress line on a terminal:$nl$(cat typescript)"
echo "beat-amplitude-batch passed every row"
