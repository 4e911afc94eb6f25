#!/bin/sh
# beat-amplitude-batch -O over a generated archive (MIT records in formats
# 212 and 16, one named with a space, one at 500 Hz, a damaged one, one
# without beats, one in a folder below, an EDF+ file), as a table of runs:
# each row compares the exit status, standard output and standard error
# (failure lines in any order, the summary last) and then the output tree
# with one made by beat-amplitude-import and beat-amplitude, record by
# record: the same folders, beat lists and reports, byte for byte, and
# nothing else, no signal text above all; with --all, with what
# beat-amplitude-measure --all gives, and no signal text ever written. Rows over a TMPDIR that holds only
# JOBS records' text, and rows stopped by a signal, follow.
#   archive_test.sh BUILD_DIR README
set -eu
build=$(cd "$1" && pwd)
readme=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
batch=$build/beat-amplitude-batch
program=$build/beat-amplitude
importer=$build/beat-amplitude-import
measurer=$build/beat-amplitude-measure
[ -x "$importer" ] || {
    echo "skipped: beat-amplitude-import is not built" >&2
    exit 77
}
LC_ALL=C
export LC_ALL
# shellcheck source=tests/support/reason.sh
. "$(dirname "$0")/support/reason.sh"
# shellcheck source=tests/support/processes.sh
. "$(dirname "$0")/support/processes.sh"
umask 022
mkdir -p "$build/tests"
work=$(mktemp -d "$build/tests/archive.XXXXXX")
# Open to the other user that the permission rows run as.
chmod 0755 "$work"
mounted=
cleanup() {
    # shellcheck disable=SC2046 # the pids, one a word
    [ ! -s "$work/slow.pids" ] || kill $(cat "$work/slow.pids") 2>/dev/null || :
    [ -z "$mounted" ] || umount "$mounted" || :
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
mkdir -m 1777 tmp
TMPDIR=$work/tmp
export TMPDIR
exec 9>&2
fail() {
    printf '%s\n' "$1" >&9
    exit 1
}
nl='
'

"$build/make-archive" --mixed db
cp -R db db2
mkdir search clash
cp -R db search/db
rm search/db/RECORDS
cp -R db clash/db
# A record whose name starts with a dash.
mkdir dash
cp db/100.dat dash/
cp db/100.hea dash/-d.hea
cp db/100.atr dash/-d.atr

# expect OPTIONS RECORD FOLDER: what the batch with OPTIONS (the importer's
# options, as words) should make of RECORD: the folder ref/FOLDER with the
# beat list and report that the importer and beat-amplitude give, or a
# failure line in ref.err, which beat-amplitude-measure, measuring the
# record for the batch, writes as the importer does, under its own name.
expect() {
    # shellcheck disable=SC2086 # the options as words
    if message=$("$importer" $1 -o "ref/$3" -- "$2" 2>&1); then
        (cd "ref/$3" && "$program" >amplitudes.txt && wc -c <100_extracted.dat >>"$work/sizes" &&
            rm 100_extracted.dat)
    else
        printf 'beat-amplitude-batch: %s: beat-amplitude-measure:%s\n' "$2" "${message#beat-amplitude-import:}" \
            >>ref.err
    fi
}
# reference OPTIONS MIT_OPTIONS EDF_OPTIONS [RECORD FOLDER]...: a fresh ref/
# and ref.err for these records, MIT records imported with OPTIONS and
# MIT_OPTIONS, EDF+ ones with OPTIONS and EDF_OPTIONS.
reference() {
    options=$1 mit=$2 edf=$3
    shift 3
    rm -rf ref
    mkdir ref
    : >ref.err
    while [ $# -gt 0 ]; do
        case $1 in
        *.hea) expect "$options $mit" "$1" "$2" ;;
        *) expect "$options $edf" "$1" "$2" ;;
        esac
        shift 2
    done
}
# summary MEASURED FOUND FAILED: the last line of ref.err.
summary() {
    records=records
    [ "$2" -ne 1 ] || records=record
    printf 'beat-amplitude-batch: %d of %d %s measured, %d failed\n' "$1" "$2" "$records" "$3" >>ref.err
}
# The records of db, as its RECORDS file names them, with their folders.
db_records() {
    printf '%s\n' "$1/100.hea" "$2/100" "$1/101.hea" "$2/101" "$1/rec 7.hea" "$2/rec 7" \
        "$1/slow.hea" "$2/slow" "$1/damaged.hea" "$2/damaged" "$1/quiet.hea" "$2/quiet" \
        "$1/sub/200.hea" "$2/sub/200" "$1/holter.edf" "$2/holter"
}

# tree DIR: every path below DIR, with each file's bytes, the files in the
# order of their names: find gives them in the folders' own order, which
# depends on the file system (creation order on tmpfs and xfs).
tree() {
    (cd "$1" && find . | sort && find . -type f -print0 | sort -z |
        xargs -0 sh -c 'for f; do printf "== %s\n" "$f"; cat "$f"; done' sh)
}
# same_tree OUT: OUT holds what ref/ does, and the run left no temporary
# folder.
same_tree() {
    tree "$1" >got.tree
    tree ref >want.tree
    cmp -s want.tree got.tree || fail "$label: $1 differs from ref:$nl$(diff want.tree got.tree | head -n 20)"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$label: temporary files left: $(ls -A "$TMPDIR")"
}

# row LABEL STATUS CHECK COMMAND...: runs COMMAND and compares its exit
# status, its standard output (none) and its standard error with ref.err
# (failure lines sorted, the summary last); then runs CHECK.
row() {
    label=$1 want_status=$2 check=$3
    shift 3
    status=0
    "$@" >out.txt 2>err.txt || status=$?
    [ "$status" -eq "$want_status" ] || fail "$label: exit status $status, expected $want_status:$nl$(cat err.txt)"
    [ ! -s out.txt ] || fail "$label: standard output: $(cat out.txt)"
    { sed '$d' ref.err | sort && tail -n 1 ref.err; } >want.sorted
    { sed '$d' err.txt | sort && tail -n 1 err.txt; } >err.sorted
    cmp -s want.sorted err.sorted || fail "$label: standard error differs:$nl$(diff want.sorted err.sorted)"
    $check
}

# records FOLDER PART: sets the arguments to db's records, as its RECORDS
# file names them, in FOLDER, each followed by its folder below PART in OUT.
records() {
    set -f
    IFS=$nl
    # shellcheck disable=SC2046 # one record a line
    set -- $(db_records "$@")
    unset IFS
    set +f
    printf '%s\n' "$@"
}
# reference_of OPTIONS MIT_OPTIONS EDF_OPTIONS FOLDER PART [RECORD FOLDER]...:
# the reference for db's records in FOLDER under PART, and the others.
reference_of() {
    options=$1 mit=$2 edf=$3 folder=$4 part=$5
    shift 5
    set -f
    IFS=$nl
    # shellcheck disable=SC2046 # one record a line
    set -- $(db_records "$folder" "$part") "$@"
    unset IFS
    set +f
    reference "$options" "$mit" "$edf" "$@"
}
no_files() {
    [ -z "$(find "$1" ! -type d)" ] || fail "$label: files left in $1: $(find "$1" ! -type d)"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$label: temporary files left: $(ls -A "$TMPDIR")"
}
usage_error() {
    {
        printf 'beat-amplitude-batch: %s\n' "$1"
        "$batch" -h
    } >ref.err
}

: >sizes
reference_of "" "" "" db db
summary 5 8 3
row "a database folder with its RECORDS file" 1 "same_tree out" "$batch" -j 3 -O out db
# --all: each record's folder holds the report and beat list that
# beat-amplitude-measure --all -q gives, and no signal text is written
# anywhere: no process opens or renames a file of its name.
all_reference() {
    rm -rf ref
    mkdir ref
    : >ref.err
    set -f
    IFS=$nl
    # shellcheck disable=SC2046 # one record a line
    set -- $(db_records db db)
    unset IFS
    set +f
    while [ $# -gt 0 ]; do
        mkdir -p "ref/$2"
        if message=$("$measurer" --all -q "ref/$2/100.qrs" -- "$1" 2>&1 >"ref/$2/amplitudes.txt"); then
            [ -z "$message" ] || fail "beat-amplitude-measure --all $1: $message"
        else
            rm -rf "ref/$2"
            printf 'beat-amplitude-batch: %s: %s\n' "$1" "$message" >>ref.err
        fi
        shift 2
    done
}
all_reference
summary 5 8 3
no_text() {
    same_tree out16
    [ ! -s trace.txt ] || ! grep -q 100_extracted trace.txt || fail "$label: signal text: $(grep 100_extracted trace.txt)"
}
if command -v strace >/dev/null 2>&1; then
    traced() { strace -f -qq -o trace.txt -e trace=%file "$@"; }
else
    echo "skipped the trace of --all: no strace" >&2
    traced() { "$@"; }
fi
row "--all: every beat, and no signal text" 1 no_text traced "$batch" -j 3 --all -O out16 db
[ "$(wc -l <out16/db/100/100.qrs)" -eq "$(wc -l <out16/db/100/amplitudes.txt)" ] ||
    fail "--all: a beat list and report of different lengths"
# An earlier report and beat list of a record that fails now.
echo "an earlier report" >out/db/100/amplitudes.txt
mkdir out/db/damaged
echo "an earlier report" >out/db/damaged/amplitudes.txt
echo "an earlier beat list" >out/db/damaged/100.qrs
reference_of --resample "" "" db db
summary 6 8 2
row "--resample, over the reports of a run before" 1 "same_tree out" "$batch" -j 2 --resample -O out db/
reference_of "-c 3" "" "" db db
summary 0 8 8
row "-c 3: every record fails, and keeps no report of a run before" 1 "no_files out" "$batch" -c 3 -O out db
reference_of "-c V5" "" "" db db
summary 4 8 4
row "-c a signal's name" 1 "same_tree out9" "$batch" -c V5 -O out9 db
reference_of "" "" "" search/db search/db
summary 5 8 3
row "a folder without RECORDS, searched" 1 "same_tree out2" "$batch" -O out2 search
reference_of "" "" "" db db db2/holter.edf db2/holter "db2/rec 7.hea" "db2/rec 7"
summary 7 10 3
row "a RECORDS file, and records named" 1 "same_tree out3" \
    "$batch" -O out3 db/RECORDS db/100 ./db/100.hea db2/holter.edf "db2/rec 7" db/100
printf '%s\n' db/100 db/100.hea db2/holter.edf db/quiet "$work/db2/101" dash/-d ./dash/-d.hea >list
reference "" "" "" db/100.hea db/100 db2/holter.edf db2/holter db/quiet.hea db/quiet \
    "$work/db2/101.hea" "${work#/}/db2/101" dash/-d.hea dash/-d
summary 4 5 1
row "a list of names, headers and an EDF+ file" 1 "same_tree out4" "$batch" -O out4 -l list
# shellcheck disable=SC2016 # the script's own arguments
row "a list on standard input" 1 "same_tree out4" sh -c '"$1" -O out4 -l - <list' sh "$batch"
reference_of "" "-a nosuch" "-b N=B -b V=X" db db
summary 1 8 7
row "-a for MIT records, -b for EDF+ files" 1 "same_tree out5" "$batch" -O out5 -a nosuch -b N=B -b V=X db
reference_of "" "" "" db db
for record in 100.hea 101.hea "rec 7.hea" slow.hea damaged.hea quiet.hea sub/200.hea holter.edf; do
    folder=${record%.*}
    printf 'beat-amplitude-batch: clash/db/%s: out6/db/%s is already the folder of db/%s\n' \
        "$record" "$folder" "$record" >>ref.err
done
summary 5 16 11
row "records bound for one folder" 1 "same_tree out6" "$batch" -O out6 db clash/db

# -o NAME names the reports; an earlier report's name taken by a folder fails
# the record.
reference_of "" "" "" db db
summary 5 8 3
named_tree() {
    find ref -name amplitudes.txt | while IFS= read -r report; do
        mv "$report" "${report%/*}/report.txt"
    done
    same_tree out10
}
row "-o NAME" 1 named_tree "$batch" -o report.txt -O out10 db
mkdir out10/db/100/amplitudes.txt
reference "" "" "" db/101.hea db/101
printf 'beat-amplitude-batch: db/100.hea: amplitudes.txt is a folder\n' >>ref.err
summary 1 2 1
folder_kept() {
    if [ ! -d out10/db/100/amplitudes.txt ] || [ -e out10/db/100/100.qrs ] || [ ! -s out10/db/101/amplitudes.txt ]; then
        fail "$label: out10/db/100 and out10/db/101: $(find out10/db/100 out10/db/101)"
    fi
}
row "a report's name taken by a folder" 1 folder_kept "$batch" -O out10 db/100 db/101

# A RECORDS file that cannot be read, one that is a FIFO, and a folder that
# cannot be searched: each an error line, and the other sources go on.
mkdir fifo
mkfifo fifo/RECORDS
reference_of "" "" "" db2 db2
printf 'beat-amplitude-batch: fifo/RECORDS: not a regular file\n' >>ref.err
summary 5 8 3
row "a FIFO named RECORDS" 1 "same_tree out13" "$batch" -O out13 fifo/RECORDS db2
if [ "$(id -u)" -eq 0 ]; then
    as_other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
else
    as_other() { "$@"; }
fi
cp -R db closed
chmod 0 closed/RECORDS
mkdir -p unsearchable/db
cp -R db/sub unsearchable/db/
cp db/100.* unsearchable/db/
chmod 0 unsearchable/db/sub
mkdir -m 1777 open
if as_other test -x "$work/closed" && ! as_other test -r closed/RECORDS; then
    reference_of "" "" "" db2 db2
    printf 'beat-amplitude-batch: closed/RECORDS: %s\n' "$(reason EACCES)" >>ref.err
    summary 5 8 3
    row "a RECORDS file that cannot be read" 1 "same_tree open/out14" as_other "$batch" -O open/out14 closed db2
    reference_of "" "" "" db2 db2 unsearchable/db/100.hea unsearchable/db/100
    printf "beat-amplitude-batch: find: 'unsearchable/db/sub': %s\n" "$(reason EACCES)" >>ref.err
    summary 6 9 3
    row "a folder that cannot be searched" 1 "same_tree open/out15" \
        as_other "$batch" -O open/out15 unsearchable db2
else
    echo "skipped the permission rows: the work folder is closed to nobody, or nobody reads all" >&2
fi

# Folders without a record.
mkdir -p empty/sub
: >ref.err
printf 'beat-amplitude-batch: no record: the SOURCEs given hold none (no line of a RECORDS file, no .hea, .edf or .bdf file)\n' >>ref.err
no_tree() {
    [ -z "$(find out12 ! -type d)" ] || fail "$label: files in out12: $(find out12)"
}
row "no record at all" 1 no_tree "$batch" -O out12 empty

# The README's commands, in a folder that holds the archive as mitdb.
mkdir readme
cp -R db readme/mitdb
readme_line() {
    line=$(grep -x "$1" "$readme") || fail "no README line $1"
    (cd readme && PATH=$build:$PATH sh -c "$line")
}
reference_of "" "" "" readme/mitdb mitdb
summary 5 8 3
sed -i 's| readme/mitdb/| mitdb/|g' ref.err
# The tree, and the table of its beats that the README's next command makes:
# a row for each beat of each record measured.
readme_tree() {
    same_tree readme/reports
    readme_line 'beat-amplitude-table -o beats.csv --summary summary.csv reports' ||
        fail "$label: the README's table failed"
    (cd ref && find . -name 100.qrs -exec sh -c 'for qrs; do
        dir=${qrs%/100.qrs}
        sed "s|^.*$|reports/${dir#./}|" "$qrs"
    done' sh {} +) | sort >want.rows
    sed 1d readme/beats.csv | sed 's/,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*$//' | sort >got.rows
    cmp -s want.rows got.rows || fail "$label: the table's rows differ:$nl$(diff want.rows got.rows | head)"
}
row "the README's command" 1 readme_tree readme_line 'beat-amplitude-batch -O reports mitdb'
reference_of "--resample -c MLII" "" "" readme/mitdb mitdb
summary 5 8 3
sed -i 's| readme/mitdb/| mitdb/|g' ref.err
rm -rf readme/reports
row "the README's command with options" 1 "same_tree readme/reports" \
    readme_line 'beat-amplitude-batch -O reports --resample -c MLII mitdb'

no_out() {
    [ ! -e out7 ] || fail "$label: a usage error made OUT"
}
usage_error "-c 0: SIGNAL must be a number from 1 to 2147483647 or a signal's name"
row "-c 0" 2 no_out "$batch" -c 0 -O out7 db
usage_error "-a a/b: ANNOTATOR must be a name without /"
row "-a with a /" 2 no_out "$batch" -a a/b -O out7 db
usage_error "-b =N: a text and a label of one word expected"
row "-b without a text" 2 no_out "$batch" -b =N -O out7 db
usage_error "-b R peak: a text and a label of one word expected"
row "-b with a label of two words" 2 no_out "$batch" -b "R peak" -O out7 db
usage_error "--resample is for records imported into -O OUT"
row "--resample without -O" 2 no_out "$batch" --resample db
usage_error "unknown option --bogus"
row "an unknown long option" 2 no_out "$batch" --bogus -O out7 db
usage_error "nosuch: $(reason ENOENT)"
row "a missing SOURCE" 2 no_out "$batch" -O out7 db nosuch

# A record's step started for a batch that was killed and waits, a zombie,
# for its parent: nothing runs. The zombie is a child of a shell that, run
# as sleep, never reaps it. The child outlives the exec by far, since a shell
# that saw it end first would reap it.
sh -c 'sleep 2 & echo "$!" >zombie.pid; exec sleep 30' </dev/null >/dev/null 2>&1 &
reaper=$!
tries=0
until [ -s zombie.pid ] && sed 's/.*) //' "/proc/$(cat zombie.pid)/stat" 2>/dev/null | grep -q '^Z'; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || fail "no zombie to stand for a killed batch"
    sleep 0.1
done
no_record() {
    [ ! -e out14 ] || fail "$label: a record was measured: $(find out14)"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$label: temporary files left: $(ls -A "$TMPDIR")"
}
: >ref.err
row "a step of a killed batch that waits to be reaped" 0 no_record "$build/archive-record" -m "$measurer" \
    -o amplitudes.txt -t token -w "$TMPDIR" -b "$(cat zombie.pid)" -O out14 -- db/100.hea 100
kill "$reaper"
wait "$reaper" 2>/dev/null || :

# JOBS records' text at most in TMPDIR: a tmpfs that holds two records'
# text, the largest, and their beat lists (a page each at least), and the
# run's own small files, but far less than all the records' text.
if [ "$(id -u)" -eq 0 ] && mkdir small && mount -t tmpfs -o size=1m tmpfs small 2>/dev/null; then
    mounted=$work/small
    : >sizes
    reference_of --resample "" "" db db db2/100.hea db2/100 db2/101.hea db2/101 "db2/rec 7.hea" "db2/rec 7" \
        db2/slow.hea db2/slow db2/sub/200.hea db2/sub/200 db2/holter.edf db2/holter
    summary 12 14 2
    largest=$(sort -n sizes | tail -n 1)
    all=$(awk '{ all += $1 } END { print all }' sizes)
    room=$(((2 * (largest + 8192) + 65536 + 1023) / 1024))
    [ "$((room * 1024))" -lt "$all" ] || fail "the small TMPDIR, ${room} KiB, holds every record's text"
    mount -o remount,size="${room}k" small
    small_tree() {
        same_tree out8
        [ -z "$(ls -A small)" ] || fail "$label: temporary files left: $(ls -A small)"
    }
    row "two records' text in TMPDIR at most" 1 small_tree \
        env TMPDIR="$work/small" "$batch" -j 2 --resample -O out8 db db2/100 db2/101 "db2/rec 7" db2/slow db2/sub/200 db2/holter.edf
else
    echo "skipped the small TMPDIR: mounting a tmpfs needs root" >&2
fi

# Stopped by a signal in the middle of a record's measurement: beside a copy
# of the batch, a beat-amplitude-measure that does its work, notes the pids
# of its shell and of a sleep in $STUB_PIDS and sleeps.
stage=measure
mkdir "slow-$stage"
while IFS= read -r file; do
    cp "$build/$file" "slow-$stage/"
done <"$build/batch-files.txt"
ln -s "$measurer" "slow-$stage/beat-amplitude-measure"
ln -s "$program" "slow-$stage/beat-amplitude"
# The stub runs the real one through a link beside it, so that no byte of
# the build folder's path goes into its text.
stub=slow-measure/beat-amplitude-measure
mv "$stub" "$stub.real"
cat >"$stub" <<'STUB'
#!/bin/sh
"$0.real" "$@" || exit
sleep 60 &
echo "$$ $!" >>"$STUB_PIDS"
wait $!
STUB
chmod +x "$stub"
printf '%s\n' db/100 db/101 "db/rec 7" db/holter.edf >good.list
# interrupt STAGE SIGNAL: the batch beside the slow STAGE over four records,
# two at a time; once both run, with no signal text in TMPDIR, SIGNAL to
# the batch. A batch that has not stopped 30 s later is killed.
interrupt() {
    : >slow.pids
    STUB_PIDS=$work/slow.pids "$work/slow-$1/beat-amplitude-batch" -j 2 -O "out-$1" -l good.list &
    pid=$!
    wait_for_slow
    kill -"$2" "$pid"
    wait_stopped
}
# Until two slow records run, with no signal text in TMPDIR.
wait_for_slow() {
    tries=0
    until [ "$(wc -l <slow.pids)" -eq 2 ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 300 ] || fail "$label: the slow records did not start"
        sleep 0.1
    done
    [ -z "$(find "$TMPDIR" -name '*100_extracted.dat*')" ] ||
        fail "$label: signal text in TMPDIR: $(find "$TMPDIR")"
}
# The batch's exit status once it stopped; one that has not 30 s later is
# killed.
wait_stopped() {
    # shellcheck disable=SC2016 # the script's own argument
    setsid sh -c 'sleep 30; kill -KILL "$1"' sh "$pid" &
    watchdog=$!
    status=0
    wait "$pid" || status=$?
    kill -TERM "-$watchdog" 2>/dev/null || fail "$label: the batch did not stop within 30 s"
    return "$status"
}
# No signal text anywhere, no temporary file, no report, no process left.
stopped() {
    left=$(find "$work" -name '*100_extracted.dat*' -o -name '*.part')
    [ -z "$left" ] || fail "$label: files left: $left"
    no_files "out-$stage"
    # shellcheck disable=SC2046 # the pids, one a word
    ! alive $(cat slow.pids) || fail "$label: a record still runs"
}
printf 'beat-amplitude-batch: 0 of 4 records measured, 0 failed, 4 not run\n' >ref.err
row "TERM while records are measured" 143 stopped interrupt measure TERM
row "HUP while records are measured" 129 stopped interrupt measure HUP
# Ctrl-C on a terminal: INT to the batch's process group.
interrupt_group() {
    : >slow.pids
    STUB_PIDS=$work/slow.pids setsid env --default-signal=INT "$work/slow-$1/beat-amplitude-batch" -j 2 \
        -O "out-$1" -l good.list &
    pid=$!
    wait_for_slow
    kill -INT "-$pid"
    wait_stopped
}
row "Ctrl-C while records are measured" 130 stopped interrupt_group measure

# On a terminal, a progress line as well, erased before the summary.
# The program's path reaches script's shell in the environment, as a word
# that no byte of it can break.
# shellcheck disable=SC2016
BATCH=$batch script -qec 'exec "$BATCH" -j 2 -O out11 db' /dev/null >typescript || :
grep -q "beat-amplitude-batch: [0-9]* of 8 records done" typescript ||
    fail "no progress line on a terminal:$nl$(cat typescript)"
grep -qF "$(printf '\r\033[K')beat-amplitude-batch: 5 of 8 records measured, 3 failed" typescript ||
    fail "the progress line was not erased:$nl$(cat -v typescript)"

echo "beat-amplitude-batch -O passed every row"
