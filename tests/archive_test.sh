#!/bin/sh
# beat-amplitude-batch -O over a generated archive (MIT records in formats
# 212 and 16, one named with a space, one at 500 Hz, a damaged one, one
# without beats, one in a folder below, an EDF+ file), as a table of runs:
# each row compares the exit status, standard output and standard error
# (failure lines in any order, the summary last) and then the output tree
# with one made by beat-amplitude-import and beat-amplitude, record by
# record: the same folders, beat lists and reports, byte for byte, and
# nothing else, no signal text above all. Rows over a TMPDIR that holds only
# JOBS records' text, and rows stopped by a signal, follow.
#   archive_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
batch=$build/beat-amplitude-batch
program=$build/beat-amplitude
importer=$build/beat-amplitude-import
[ -x "$importer" ] || {
    echo "skipped: beat-amplitude-import is not built" >&2
    exit 77
}
LC_ALL=C
export LC_ALL
umask 022
mkdir -p "$build/tests"
work=$(mktemp -d "$build/tests/archive.XXXXXX")
mounted=
cleanup() {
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
mkdir search
cp -R db search/db
rm search/db/RECORDS

# expect OPTIONS RECORD FOLDER: what the batch with OPTIONS (the importer's
# options, as words) should make of RECORD: the folder ref/FOLDER with the
# beat list and report that the importer and beat-amplitude give, or a
# failure line in ref.err.
expect() {
    options=$1 record=$2 folder=$3
    # shellcheck disable=SC2086 # the options as words
    if message=$("$importer" $options -o "ref/$folder" -- "$record" 2>&1); then
        (cd "ref/$folder" && "$program" >amplitudes.txt && rm 100_extracted.dat)
    else
        printf 'beat-amplitude-batch: %s: %s\n' "$record" "$message" >>ref.err
    fi
}
# reference OPTIONS [-b EDF_OPTIONS] RECORD FOLDER...: a fresh ref/ and
# ref.err for these records. MIT records get OPTIONS, EDF+ ones
# EDF_OPTIONS too.
reference() {
    options=$1
    edf=
    shift
    if [ "$1" = -b ]; then
        edf=$2
        shift 2
    fi
    rm -rf ref
    mkdir ref
    : >ref.err
    while [ $# -gt 0 ]; do
        case $1 in
        *.hea) expect "$options" "$1" "$2" ;;
        *) expect "$options $edf" "$1" "$2" ;;
        esac
        shift 2
    done
}
# summary MEASURED FOUND FAILED: the last line of ref.err.
summary() {
    printf 'beat-amplitude-batch: %d of %d records measured, %d failed\n' "$@" >>ref.err
}
# The records of db, as its RECORDS file names them, with their folders.
db_records() {
    printf '%s\n' "$1/100.hea" "$2/100" "$1/101.hea" "$2/101" "$1/rec 7.hea" "$2/rec 7" \
        "$1/slow.hea" "$2/slow" "$1/damaged.hea" "$2/damaged" "$1/quiet.hea" "$2/quiet" \
        "$1/sub/200.hea" "$2/sub/200" "$1/holter.edf" "$2/holter"
}

# tree DIR: every path below DIR, with each file's bytes.
tree() {
    (cd "$1" && find . | sort && find . -type f -exec sh -c 'for f; do printf "== %s\n" "$f"; cat "$f"; done' sh {} +)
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

# shellcheck disable=SC2046 # the records' names are one a line
IFS=$nl
set -- $(db_records db db)
unset IFS
reference "" "$@"
summary 5 8 3
row "a database folder with its RECORDS file" 1 "same_tree out" "$batch" -j 3 -O out db
