#!/bin/sh
# Installs the build into a fresh prefix and checks that it gives the
# programs, the Slurm batch script and manual pages that render without a
# warning, and that the installed batch script runs the program beside it.
#   install_test.sh BUILD_DIR PROGRAM...
set -eu
build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
for program in "$@"; do
    test -x "$prefix/bin/$program" || { echo "no $prefix/bin/$program" >&2; exit 1; }
done
test -f "$prefix/share/beat-amplitude/beat-amplitude.sbatch" || { echo "no beat-amplitude.sbatch" >&2; exit 1; }

for page in "$@"; do
    page=$prefix/share/man/man1/$page.1
    test -f "$page" || { echo "no $page" >&2; exit 1; }
    warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
    if command -v man >/dev/null 2>&1; then
        warnings=$warnings$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    fi
    if [ -n "$warnings" ]; then
        printf '%s renders with warnings:\n%s\n' "$page" "$warnings" >&2
        exit 1
    fi
    rendered=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
    for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" DIAGNOSTICS FILES EXAMPLES "SEE ALSO"; do
        printf '%s\n' "$rendered" | grep -q "^$section" || { echo "$page: no $section section" >&2; exit 1; }
    done
done

# The installed batch script finds the program beside it.
mkdir "$prefix/record"
cp "$build/example/100.qrs" "$build/example/100_extracted.dat" "$prefix/record/"
PATH=/usr/bin:/bin "$prefix/bin/beat-amplitude-batch" "$prefix/record" 2>/dev/null
(cd "$build/example" && "$build/beat-amplitude") | cmp -s - "$prefix/record/amplitudes.txt" ||
    { echo "the installed beat-amplitude-batch gave a wrong report" >&2; exit 1; }
# The installed table reads what the batch wrote, and the installed plot
# finds the table beside it.
PATH=/usr/bin:/bin "$prefix/bin/beat-amplitude-table" -o "$prefix/table.csv" "$prefix/record" ||
    { echo "the installed beat-amplitude-table failed" >&2; exit 1; }
if command -v gnuplot >/dev/null 2>&1; then
    if ! PATH=/usr/bin:/bin "$prefix/bin/beat-amplitude-plot" "$prefix/record" ||
        [ ! -s "$prefix/record/amplitudes.svg" ]; then
        echo "the installed beat-amplitude-plot made no figure" >&2
        exit 1
    fi
fi
# With -O, the installed batch script finds the importer beside it and its
# helpers in libexec/.
case " $* " in
*" beat-amplitude-import "*)
    "$build/make-archive" --mixed "$prefix/archive/db"
    (cd "$prefix/archive" && PATH=/usr/bin:/bin "$prefix/bin/beat-amplitude-batch" -O reports db/100 2>/dev/null) ||
        { echo "the installed beat-amplitude-batch -O failed" >&2; exit 1; }
    "$build/beat-amplitude-import" -o "$prefix/imported" "$prefix/archive/db/100.hea"
    (cd "$prefix/imported" && "$build/beat-amplitude") | cmp -s - "$prefix/archive/reports/db/100/amplitudes.txt" ||
        { echo "the installed beat-amplitude-batch -O gave a wrong report" >&2; exit 1; }
    ;;
esac
echo "installed and rendered: $prefix"
