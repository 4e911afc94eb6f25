#!/bin/sh
# Installs the build into a fresh prefix and checks that it gives
# beat-amplitude-import and a manual page that renders without a warning.
#   import_install_test.sh BUILD_DIR
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/beat-amplitude-import" || { echo "no $prefix/bin/beat-amplitude-import" >&2; exit 1; }
page=$prefix/share/man/man1/beat-amplitude-import.1
test -f "$page" || { echo "no $page" >&2; exit 1; }

warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
if command -v man >/dev/null 2>&1; then
    warnings=$warnings$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
fi
if [ -n "$warnings" ]; then
    printf 'the manual page renders with warnings:\n%s\n' "$warnings" >&2
    exit 1
fi
rendered=$(groff -man -Tutf8 -P-cbou "$page" 2>/dev/null)
for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" DIAGNOSTICS FILES EXAMPLES "SEE ALSO"; do
    printf '%s\n' "$rendered" | grep -q "^$section" || { echo "no $section section" >&2; exit 1; }
done
echo "installed and rendered: $prefix"
