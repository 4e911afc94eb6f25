#!/bin/sh
# Runs the README's command for many records on a tree of three records, one
# of them broken, then on the two good ones alone.
#   many_records_test.sh README BUILD_DIR
set -eu
readme=$1
build=$(cd "$2" && pwd)
command=$(grep '^find records ' "$readme")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir -p records/a records/deeper/b records/c
for dir in records/a records/deeper/b; do
    cp "$build/example/100.qrs" "$build/example/100_extracted.dat" "$dir/"
done
printf '1 N 0 0 5\n' > records/c/100.qrs
printf '1\n2\n' > records/c/100_extracted.dat
(cd "$build/example" && "$build/beat-amplitude") > expected

fail() {
    echo "$1" >&2
    exit 1
}

if PATH=$build:$PATH sh -c "$command" 2> errors; then
    fail "a broken record did not fail the command"
fi
grep -q "failed in records/c" errors || fail "the broken record is not named: $(cat errors)"
grep -q "100.qrs:1:" errors || fail "the record's own error is not shown: $(cat errors)"
test ! -e records/c/amplitudes.txt || fail "the broken record kept a report"
test ! -e records/c/amplitudes.txt.part || fail "the broken record kept a partial report"
cmp -s expected records/a/amplitudes.txt || fail "records/a has a wrong report"
cmp -s expected records/deeper/b/amplitudes.txt || fail "records/deeper/b has a wrong report"

rm -r records/c records/a/amplitudes.txt
PATH=$build:$PATH sh -c "$command" || fail "good records failed the command"
cmp -s expected records/a/amplitudes.txt || fail "records/a has a wrong report"
echo "the README's command for many records works"
