# shellcheck shell=sh
# Sourced by the tests of beat-amplitude-batch (batch_test.sh,
# archive_test.sh), which set build to the build folder first: their shared
# setup and their runner of a table's rows. Reads reason.sh and
# processes.sh too.
#   . support/batch_rows.sh; make_work NAME
# shellcheck disable=SC2154,SC2034 # build is the test's, these its to use
batch=$build/beat-amplitude-batch
# shellcheck disable=SC2034
program=$build/beat-amplitude
# The messages of the tools as the rows spell them, and one order for
# sorting.
LC_ALL=C
export LC_ALL
# shellcheck source=tests/support/reason.sh
. "$(dirname "$0")/support/reason.sh"
# shellcheck source=tests/support/processes.sh
. "$(dirname "$0")/support/processes.sh"
nl='
'

# make_work NAME: a fresh folder for the test's runs, below the build
# folder, as the current one and as work, open to the other user that the
# permission rows run as; its tmp is every run's TMPDIR, which must be
# empty after each row. Descriptor 9 is the test's standard error, also
# inside a row's command.
make_work() {
    umask 022
    mkdir -p "$build/tests"
    work=$(mktemp -d "$build/tests/$1.XXXXXX")
    chmod 0755 "$work"
    cd "$work" || exit 1
    mkdir -m 1777 tmp
    TMPDIR=$work/tmp
    export TMPDIR
    exec 9>&2
    : >none
}

fail() {
    printf '%s\n' "$1" >&9
    exit 1
}

# as_other COMMAND...: COMMAND as a user other than root (nobody), where the
# test runs as root.
if [ "$(id -u)" -eq 0 ]; then
    as_other() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
else
    as_other() { "$@"; }
fi

# batch_copy DIR: the batch script and its helpers, without the program.
batch_copy() {
    mkdir -p "$1"
    while IFS= read -r file; do
        cp "$build/$file" "$1/"
    done <"$build/batch-files.txt"
}

# row LABEL STATUS STDOUT STDERR CHECK COMMAND...: runs COMMAND in the work
# folder and compares its exit status, its standard output with the file
# STDOUT and its standard error with the file STDERR (failure lines sorted,
# the summary kept last); then runs CHECK, and finds TMPDIR empty.
row() {
    label=$1 want_status=$2 want_out=$3 want_err=$4 check=$5
    shift 5
    status=0
    "$@" >out.txt 2>err.txt || status=$?
    [ "$status" -eq "$want_status" ] || fail "$label: exit status $status, expected $want_status:$nl$(cat err.txt)"
    cmp -s "$want_out" out.txt || fail "$label: standard output differs:$nl$(cat out.txt)"
    if ! { sed '$d' "$want_err" | sort && tail -n 1 "$want_err"; } >want.sorted ||
        ! { sed '$d' err.txt | sort && tail -n 1 err.txt; } >err.sorted ||
        ! cmp -s want.sorted err.sorted; then
        fail "$label: standard error differs:$nl$(diff want.sorted err.sorted)"
    fi
    $check || fail "$label: the check $check failed"
    [ -z "$(ls -A "$TMPDIR")" ] || fail "$label: temporary folder left: $(ls -A "$TMPDIR")"
}
