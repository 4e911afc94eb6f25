#!/bin/sh
# Remakes docs/amplitude-trend.svg: beat-amplitude-plot's figure of a
# generated 24-hour record (make-record), measured by beat-amplitude. Needs a
# build (cmake --build build) and gnuplot (Debian: gnuplot-nox).
#   docs/make_trend_figure.sh [BUILD_DIR] [OUTPUT]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
output=${2:-$here/amplitude-trend.svg}
case $output in /*) ;; *) output=$(pwd)/$output ;; esac
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The folder's name is the figure's title: a relative one, made in $work.
cd "$work"
"$build/make-record" generated-24h 86400
(cd generated-24h && "$build/beat-amplitude" >amplitudes.txt)
"$build/beat-amplitude-plot" -o "$output" generated-24h
echo "wrote $output"
