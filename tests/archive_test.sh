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
importer=$build/beat-amplitude-import
measurer=$build/beat-amplitude-measure
sbatch_script=$(cd "$(dirname "$0")/../scripts" && pwd)/beat-amplitude.sbatch
[ -x "$importer" ] || {
    echo "skipped: beat-amplitude-import is not built" >&2
    exit 77
}
# shellcheck source=tests/support/batch_rows.sh
. "$(dirname "$0")/support/batch_rows.sh"
make_work archive
mounted=
cleanup() {
    # shellcheck disable=SC2046 # the pids, one a word
    [ ! -s "$work/slow.pids" ] || kill $(cat "$work/slow.pids") 2>/dev/null || :
    [ -z "$mounted" ] || umount "$mounted" || :
    # A user other than root cannot remove what a failed row left closed.
    chmod -R u+rwx "$work" 2>/dev/null || :
    rm -rf "$work"
}
trap cleanup EXIT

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
        # shellcheck disable=SC2086 # the options as words
        "$measurer" $1 -d "ref/$3/description.txt" -- "$2" >/dev/null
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

# Each row runs its command with no standard output, and with its standard
# error compared with ref.err.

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
    [ ! -e "$1" ] || [ -z "$(find "$1" ! -type d)" ] || fail "$label: files left in $1: $(find "$1" ! -type d)"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$label: temporary files left: $(ls -A "$TMPDIR")"
}
usage_error() {
    printf "beat-amplitude-batch: %s\nTry 'beat-amplitude-batch --help' for more information.\n" "$1" >ref.err
}

: >sizes
reference_of "" "" "" db db
summary 5 8 3
row "a database folder with its RECORDS file" 1 none ref.err "same_tree out" "$batch" -j 3 -O out db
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
        if message=$("$measurer" --all -q "ref/$2/100.qrs" -d "ref/$2/description.txt" -- "$1" 2>&1 \
            >"ref/$2/amplitudes.txt"); then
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
    same_tree out-all
    [ ! -s trace.txt ] || ! grep -q 100_extracted trace.txt || fail "$label: signal text: $(grep 100_extracted trace.txt)"
}
if command -v strace >/dev/null 2>&1; then
    # LeakSanitizer cannot run under ptrace: a sanitized build's leaks are
    # looked for by the other rows.
    traced() {
        ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -f -qq -o trace.txt -e trace=%file "$@"
    }
else
    echo "skipped the trace of --all: no strace" >&2
    traced() { "$@"; }
fi
row "--all: every beat, and no signal text" 1 none ref.err no_text traced "$batch" -j 3 --all -O out-all db
[ "$(wc -l <out-all/db/100/100.qrs)" -eq "$(wc -l <out-all/db/100/amplitudes.txt)" ] ||
    fail "--all: a beat list and report of different lengths"
# An earlier report and beat list of a record that fails now.
echo "an earlier report" >out/db/100/amplitudes.txt
mkdir out/db/damaged
echo "an earlier report" >out/db/damaged/amplitudes.txt
echo "an earlier beat list" >out/db/damaged/100.qrs
reference_of --resample "" "" db db
summary 6 8 2
row "--resample, over the reports of a run before" 1 none ref.err "same_tree out" "$batch" -j 2 --resample -O out db/
reference_of "-c 3" "" "" db db
summary 0 8 8
row "-c 3: every record fails, and keeps no report of a run before" 1 none ref.err "no_files out" "$batch" -c 3 -O out db
reference_of "-c V5" "" "" db db
summary 4 8 4
row "-c a signal's name" 1 none ref.err "same_tree out9" "$batch" -c V5 -O out9 db
reference_of "" "" "" search/db search/db
summary 5 8 3
row "a folder without RECORDS, searched" 1 none ref.err "same_tree out2" "$batch" -O out2 search
reference_of "" "" "" db db db2/holter.edf db2/holter "db2/rec 7.hea" "db2/rec 7"
summary 7 10 3
row "a RECORDS file, and records named" 1 none ref.err "same_tree out3" \
    "$batch" -O out3 db/RECORDS db/100 ./db/100.hea db2/holter.edf "db2/rec 7" db/100
printf '%s\n' db/100 db/100.hea db2/holter.edf db/quiet "$work/db2/101" dash/-d ./dash/-d.hea >list
reference "" "" "" db/100.hea db/100 db2/holter.edf db2/holter db/quiet.hea db/quiet \
    "$work/db2/101.hea" "${work#/}/db2/101" dash/-d.hea dash/-d
summary 4 5 1
row "a list of names, headers and an EDF+ file" 1 none ref.err "same_tree out4" "$batch" -O out4 -l list
# shellcheck disable=SC2016 # the script's own arguments
row "a list on standard input" 1 none ref.err "same_tree out4" sh -c '"$1" -O out4 -l - <list' sh "$batch"
reference_of "" "-a nosuch" "-b N=B -b V=X" db db
summary 1 8 7
row "-a for MIT records, -b for EDF+ files" 1 none ref.err "same_tree out5" "$batch" -O out5 -a nosuch -b N=B -b V=X db
reference_of "" "" "" db db
for record in 100.hea 101.hea "rec 7.hea" slow.hea damaged.hea quiet.hea sub/200.hea holter.edf; do
    folder=${record%.*}
    printf 'beat-amplitude-batch: clash/db/%s: out6/db/%s is already the folder of db/%s\n' \
        "$record" "$folder" "$record" >>ref.err
done
summary 5 16 11
row "records bound for one folder" 1 none ref.err "same_tree out6" "$batch" -O out6 db clash/db

# Records named . or .., as headers ...hea and ..hea, a RECORDS line and a
# list's line: none has a folder of its own below OUT, and nothing goes
# outside it.
mkdir -p dots/in dots/db
for name in . ..; do
    cp db/100.hea "dots/in/$name.hea"
    cp db/100.atr "dots/in/$name.atr"
    cp db/100.hea "dots/db/$name.hea"
    cp db/100.atr "dots/db/$name.atr"
done
cp db/100.dat dots/in/
cp db/100.dat dots/db/
printf '..\n.\n' >dots/db/RECORDS
{
    for name in ...hea ..hea ../db/...hea ../db/..hea; do
        printf "beat-amplitude-batch: %s: the record's name leaves it no folder of its own below ../out\n" "$name"
    done
    summary 0 4 4
} >ref.err
nothing_outside() {
    left=$(find dots ! -type d ! -name '*.hea' ! -name '*.atr' ! -name '*.dat' ! -name RECORDS ! -name list)
    [ -z "$left" ] || fail "$label: files outside OUT: $left"
    if [ -e 100.qrs ] || [ -e amplitudes.txt ]; then fail "$label: a report in the work folder"; fi
    no_files dots/out
}
# shellcheck disable=SC2016 # the script's own arguments
row "records named . and .." 1 none ref.err nothing_outside sh -c 'cd dots/in && "$1" -O ../out ...hea ..hea ../db' sh "$batch"
printf '..\n' >dots/list
{
    printf "beat-amplitude-batch: ...hea: the record's name leaves it no folder of its own below ../out\n"
    summary 0 1 1
} >ref.err
# shellcheck disable=SC2016 # the script's own arguments
row "a list's line .." 1 none ref.err nothing_outside sh -c 'cd dots/in && "$1" -O ../out -l ../list' sh "$batch"

# One record named in a RECORDS file as r, ./r and sub/../r is measured
# once, into one folder.
cp -R db norm
printf 'sub/../100\n100\n./100\nsub//200\n' >norm/RECORDS
# Measured as first named: its description says so.
reference "" "" "" norm/sub/../100.hea norm/100 norm/sub//200.hea norm/sub/200
summary 2 2 0
row "one record in a RECORDS file three ways" 0 none ref.err "same_tree out16" "$batch" -O out16 norm

# Two records bound for one folder on a cluster, their lines in tasks of
# their own: in either order, the first line's task measures it and the
# other's fails, as on one machine.
mkdir -p cluster/db
cp db/100.hea db/100.dat db/100.atr cluster/db/
cp db/holter.edf cluster/db/100.edf
printf '%s\n' db/100 db/100.edf >cluster/list
# task I: task I of the array 0-1 over cluster/list, from the folder cluster.
task() {
    (cd cluster && SLURM_ARRAY_TASK_ID=$1 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=1 SLURM_ARRAY_TASK_COUNT=2 \
        SLURM_ARRAY_JOB_ID=7 PATH=$build:$PATH sh "$sbatch_script" -O out list)
}
tasks_in_order() {
    rm -rf cluster/out cluster/failed-* cluster/err
    failed_tasks=0
    for id in "$@"; do
        task "$id" 2>>cluster/err || failed_tasks=$((failed_tasks + 1))
    done
    [ "$failed_tasks" -eq 1 ] || fail "$label: $failed_tasks tasks failed, not 1: $(cat cluster/err)"
    [ "$(cat cluster/failed-7_1.txt)" = "beat-amplitude-batch: db/100.edf: out/db/100 is already the folder of db/100.hea" ] ||
        fail "$label: the failures: $(cat cluster/failed-7_*.txt)"
    [ ! -e cluster/failed-7_0.txt ] || fail "$label: task 0 failed: $(cat cluster/failed-7_0.txt)"
    (cd cluster/db && "$importer" -o ../want -- 100.hea && cd ../want && "$program" >amplitudes.txt &&
        rm 100_extracted.dat) || fail "$label: no reference"
    cmp -s cluster/want/amplitudes.txt cluster/out/db/100/amplitudes.txt || fail "$label: not the MIT record's report"
    rm -rf cluster/want
}
: >ref.err
row "two records for one folder, tasks 0 then 1" 0 none ref.err : tasks_in_order 0 1
row "two records for one folder, tasks 1 then 0" 0 none ref.err : tasks_in_order 1 0

# A record and one in a folder of its name, a and a/r1, two at a time: the
# folder of a/r1 may make that of a while a is measured, run after run.
mkdir -p nest/a
for record in nest/a nest/a/r1; do
    cp db/100.hea "$record.hea"
    cp db/100.atr "$record.atr"
    cp db/100.dat "${record%/*}/"
done
printf '%s\n' nest/a nest/a/r1 >nest.list
reference "" "" "" nest/a.hea nest/a nest/a/r1.hea nest/a/r1
summary 2 2 0
nested_runs() {
    for _ in 1 2 3 4 5 6 7 8; do
        rm -rf out17
        nested_status=0
        "$batch" -j 2 -O out17 -l nest.list 2>nested.err || nested_status=$?
        [ "$nested_status" -eq 0 ] || break
    done
    cat nested.err >&2
    return "$nested_status"
}
row "a record and one in its folder, eight runs" 0 none ref.err "same_tree out17" nested_runs

# A RECORDS file with CRLF line ends, and one whose lines name a folder:
# each failure says why.
cr=$(printf '\r')
mkdir -p hints/crlf hints/folders
cp -R db/sub hints/folders/
printf '100\r\n101\r\n' >hints/crlf/RECORDS
printf 'sub/\nsub\n' >hints/folders/RECORDS
# hint RECORD SHOWN HINT: the failure line for RECORD, SHOWN as the batch
# shows it, that the measurer's message and HINT make.
hint() {
    said=$("$measurer" -- "$1" 2>&1) && fail "$1 was measured"
    printf 'beat-amplitude-batch: %s: %s%s\n' "$2" "$said" "$3"
}
{
    for record in 100 101; do
        hint "hints/crlf/$record$cr.hea" "hints/crlf/$record\\015.hea" \
            " (the name ends in a carriage return: has the list CRLF line ends?)"
    done
    hint hints/folders/sub/.hea hints/folders/sub/.hea " (hints/folders/sub/ is a folder: give it as a SOURCE of its own)"
    hint hints/folders/sub.hea hints/folders/sub.hea " (hints/folders/sub is a folder: give it as a SOURCE of its own)"
    summary 0 4 4
} >ref.err
row "RECORDS lines with CRLF ends, or naming a folder" 1 none ref.err "no_files out18" "$batch" -O out18 hints/crlf hints/folders

# A signal's name of two words, given on to every record.
mkdir lead
sed 's/ MLII$/ lead II/' db/100.hea >lead/100.hea
cp db/100.dat db/100.atr lead/
reference "" "" "" lead/100.hea lead/100
if ! "$importer" -c "lead II" -o ref/lead/100 -- lead/100.hea 2>>ref.err ||
    ! (cd ref/lead/100 && "$program" >amplitudes.txt && rm 100_extracted.dat); then
    fail "lead/100 was not imported"
fi
summary 1 1 0
row "-c a signal's name of two words" 0 none ref.err "same_tree out19" "$batch" -O out19 -c "lead II" lead/100

# EDF+ files named in capitals, in a list and in a RECORDS file whose last
# line has no line break.
mkdir -p upper/db
cp db/holter.edf upper/db/HOLTER.EDF
cp db/holter.edf upper/db/TWO.EDF
cp db/100.hea db/100.dat db/100.atr upper/db/
printf 'HOLTER.EDF\n100' >upper/db/RECORDS
printf 'upper/db/TWO.EDF\n' >upper.list
reference "" "" "" upper/db/HOLTER.EDF db/HOLTER upper/db/100.hea db/100
summary 2 2 0
row "EDF+ files in capitals, a last RECORDS line without its line break" 0 none ref.err "same_tree out20" "$batch" -O out20 upper/db
reference "" "" "" upper/db/TWO.EDF upper/db/TWO
summary 1 1 0
row "an EDF+ file in capitals in a list" 0 none ref.err "same_tree out21" "$batch" -O out21 -l upper.list

# No record's signal text is ever written to TMPDIR: beside a copy of the
# batch, a measurer that notes any signal text in TMPDIR, one record at a
# time.
batch_copy texts
ln -s "$program" texts/beat-amplitude
ln -s "$measurer" texts/beat-amplitude-measure.real
cat >texts/beat-amplitude-measure <<'STUB'
#!/bin/sh
find "$TMPDIR" -name '*100_extracted.dat*' >>"$TEXTS_LEFT"
exec "$0.real" "$@"
STUB
chmod +x texts/beat-amplitude-measure
: >texts.left
reference_of "" "" "" db db
summary 5 8 3
no_texts() {
    same_tree out22
    [ ! -s texts.left ] || fail "$label: signal text in TMPDIR: $(cat texts.left)"
}
row "no signal text in TMPDIR as records are measured" 1 none ref.err no_texts \
    env TEXTS_LEFT="$work/texts.left" "$work/texts/beat-amplitude-batch" -j 1 -O out22 db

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
row "-o NAME" 1 none ref.err named_tree "$batch" -o report.txt -O out10 db
mkdir out10/db/100/amplitudes.txt
reference "" "" "" db/101.hea db/101
printf 'beat-amplitude-batch: db/100.hea: amplitudes.txt is a folder\n' >>ref.err
summary 1 2 1
folder_kept() {
    if [ ! -d out10/db/100/amplitudes.txt ] || [ -e out10/db/100/100.qrs ] || [ ! -s out10/db/101/amplitudes.txt ]; then
        fail "$label: out10/db/100 and out10/db/101: $(find out10/db/100 out10/db/101)"
    fi
}
row "a report's name taken by a folder" 1 none ref.err folder_kept "$batch" -O out10 db/100 db/101

# A RECORDS file that cannot be read, one that is a FIFO, and a folder that
# cannot be searched: each an error line, and the other sources go on.
mkdir fifo
mkfifo fifo/RECORDS
reference_of "" "" "" db2 db2
printf 'beat-amplitude-batch: fifo/RECORDS: not a regular file\n' >>ref.err
summary 5 8 3
row "a FIFO named RECORDS" 1 none ref.err "same_tree out13" "$batch" -O out13 fifo/RECORDS db2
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
    row "a RECORDS file that cannot be read" 1 none ref.err "same_tree open/out14" as_other "$batch" -O open/out14 closed db2
    reference_of "" "" "" db2 db2 unsearchable/db/100.hea unsearchable/db/100
    printf "beat-amplitude-batch: find: 'unsearchable/db/sub': %s\n" "$(reason EACCES)" >>ref.err
    summary 6 9 3
    row "a folder that cannot be searched" 1 none ref.err "same_tree open/out15" \
        as_other "$batch" -O open/out15 unsearchable db2
else
    echo "skipped the permission rows: the work folder is closed to nobody, or nobody reads all" >&2
fi
# Open again, for the searches of the work folder below (as a user other
# than root, the closed ones cannot be searched).
chmod 0644 closed/RECORDS
chmod 0755 unsearchable/db/sub

# Folders without a record.
mkdir -p empty/sub
: >ref.err
printf 'beat-amplitude-batch: no record: the SOURCEs given hold none (no line of a RECORDS file, no .hea, .edf or .bdf file)\n' >>ref.err
no_tree() {
    [ -z "$(find out12 ! -type d)" ] || fail "$label: files in out12: $(find out12)"
}
row "no record at all" 1 none ref.err no_tree "$batch" -O out12 empty
# A failed run into a tree not there yet leaves none of it, but the folders
# that were there.
no_fresh() {
    if [ -e fresh/out ] || [ ! -d fresh ]; then fail "$label: left $(find fresh)"; fi
}
mkdir fresh
row "no record, into a new tree" 1 none ref.err no_fresh "$batch" -O fresh/out/tree// empty
{
    printf 'beat-amplitude-batch: mktemp: failed to create directory via template %s: %s\n' \
        "$(mktemp -d "$work/nosuch/beat-amplitude-batch.XXXXXXXXXX" 2>&1 | sed 's/.* template //; s/: [^:]*$//')" \
        "$(reason ENOENT)"
} >ref.err
row "no TMPDIR, into a new tree" 1 none ref.err no_fresh env TMPDIR="$work/nosuch" "$batch" -O fresh/out/tree db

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
find ref -name description.txt -exec sed -i 's|\([ (]\)readme/mitdb/|\1mitdb/|g' {} +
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
    sed 1d readme/beats.csv | sed 's/,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*,[^,]*$//' | sort >got.rows
    cmp -s want.rows got.rows || fail "$label: the table's rows differ:$nl$(diff want.rows got.rows | head)"
}
row "the README's command" 1 none ref.err readme_tree readme_line 'beat-amplitude-batch -O reports mitdb'
reference_of "--resample -c MLII" "" "" readme/mitdb mitdb
summary 5 8 3
sed -i 's| readme/mitdb/| mitdb/|g' ref.err
find ref -name description.txt -exec sed -i 's|\([ (]\)readme/mitdb/|\1mitdb/|g' {} +
rm -rf readme/reports
row "the README's command with options" 1 none ref.err "same_tree readme/reports" \
    readme_line 'beat-amplitude-batch -O reports --resample -c MLII mitdb'

no_out() {
    [ ! -e out7 ] || fail "$label: a usage error made OUT"
}
usage_error "-c 0: SIGNAL must be a number from 1 to 2147483647 or a signal's name"
row "-c 0" 2 none ref.err no_out "$batch" -c 0 -O out7 db
usage_error "-a a/b: ANNOTATOR must be a name without /"
row "-a with a /" 2 none ref.err no_out "$batch" -a a/b -O out7 db
usage_error "-b =N: a text and a label of one word expected"
row "-b without a text" 2 none ref.err no_out "$batch" -b =N -O out7 db
usage_error "-b R peak: a text and a label of one word expected"
row "-b with a label of two words" 2 none ref.err no_out "$batch" -b "R peak" -O out7 db
usage_error "--resample is for records imported into -O OUT"
row "--resample without -O" 2 none ref.err no_out "$batch" --resample db
usage_error "--all is for records imported into -O OUT"
row "--all without -O" 2 none ref.err no_out "$batch" --all db
usage_error "-o description.txt: with -O, NAME must be other than the description's"
row "-o the description's name" 2 none ref.err no_out "$batch" -o description.txt -O out7 db
usage_error "unknown option --bogus"
row "an unknown long option" 2 none ref.err no_out "$batch" --bogus -O out7 db
usage_error "nosuch: $(reason ENOENT)"
row "a missing SOURCE" 2 none ref.err no_out "$batch" -O out7 db nosuch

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
row "a step of a killed batch that waits to be reaped" 0 none ref.err no_record "$build/archive-record" -m "$measurer" \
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
    row "two records' text in TMPDIR at most" 1 none ref.err small_tree \
        env TMPDIR="$work/small" "$batch" -j 2 --resample -O out8 db db2/100 db2/101 "db2/rec 7" db2/slow db2/sub/200 db2/holter.edf
else
    echo "skipped the small TMPDIR: mounting a tmpfs needs root" >&2
fi

# Stopped by a signal in the middle of a record's measurement, or as its
# folder is made: beside a copy of the batch, a beat-amplitude-measure, or
# a mkdir on PATH, that does its work, notes the pids of its shell and of a
# sleep in $STUB_PIDS and sleeps.
for stage in measure mkdir; do
    batch_copy "slow-$stage"
    mkdir "bin-$stage"
    ln -s "$measurer" "slow-$stage/beat-amplitude-measure"
    ln -s "$program" "slow-$stage/beat-amplitude"
done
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
# The mkdir makes a record's folder, under its temporary name, and then
# sleeps.
cat >bin-mkdir/mkdir <<STUB
#!/bin/sh
$(command -v mkdir) "\$@" || exit
case \$* in *.part*) ;; *) exit 0 ;; esac
sleep 60 &
echo "\$\$ \$!" >>"\$STUB_PIDS"
wait \$!
STUB
chmod +x bin-mkdir/mkdir
printf '%s\n' db/100 db/101 "db/rec 7" db/holter.edf >good.list
# interrupt STAGE SIGNAL: the batch beside the slow STAGE over four records,
# two at a time; once both run, with no signal text in TMPDIR, SIGNAL to
# the batch. A batch that has not stopped 30 s later is killed.
interrupt() {
    : >slow.pids
    STUB_PIDS=$work/slow.pids PATH=$work/bin-$1:$PATH "$work/slow-$1/beat-amplitude-batch" -j 2 -O "out-$1" \
        -l good.list &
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
stage=measure
row "TERM while records are measured" 143 none ref.err stopped interrupt measure TERM
stage="mkdir"
row "TERM while records' folders are made" 143 none ref.err stopped interrupt mkdir TERM
stage=measure
row "HUP while records are measured" 129 none ref.err stopped interrupt measure HUP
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
row "Ctrl-C while records are measured" 130 none ref.err stopped interrupt_group measure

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
