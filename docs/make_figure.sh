#!/bin/sh
# Remakes docs/measurement.svg: three beats of the example record with each
# beat's QRS position, its two measurement points (16 and 37 samples after
# it) and the difference that beat-amplitude reports for it. Needs gnuplot
# (Debian: gnuplot-nox) and a build (cmake --build build).
#   docs/make_figure.sh [BUILD_DIR] [OUTPUT]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
# Absolute, since the program runs in the record's folder.
build=$(cd "${1:-$here/../build}" && pwd)
output=${2:-$here/measurement.svg}
record=$build/example
first=2 # the first of the three beats shown, a line of the beat list
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The report gives the differences as the program writes them.
(cd "$record" && "$build/beat-amplitude") > "$work/report"
awk -v first="$first" 'NR >= first && NR < first + 3 { print $5 }' "$record/100.qrs" > "$work/positions"
start=$(($(head -n 1 "$work/positions") - 120))
end=$(($(tail -n 1 "$work/positions") + 160))

# Sample index, time in seconds, value; line i + 1 of the signal is sample i.
awk -v start="$start" -v end="$end" 'NR - 1 >= start && NR - 1 <= end { printf "%d %.6f %s\n", NR - 1, (NR - 1) / 360, $1 }' \
    "$record/100_extracted.dat" > "$work/signal"
# Per beat: QRS time and value, early time and value, late time and value, difference.
awk -v first="$first" '
    FILENAME == ARGV[1] { value[$1] = $3; next }
    FILENAME == ARGV[2] { position[++n] = $1; next }
    FNR >= first && FNR < first + 3 {
        p = position[FNR - first + 1]
        printf "%.6f %s %.6f %s %.6f %s %s\n", p / 360, value[p], (p + 16) / 360, value[p + 16], (p + 37) / 360, value[p + 37], $1
    }' "$work/signal" "$work/positions" "$work/report" > "$work/beats"

gnuplot <<GNUPLOT
set terminal svg size 960,440 dynamic font 'sans,13' background rgb 'white'
set output '$output'
set title sprintf('Beats %d to %d of the example record: beat-amplitude reports Δ = early point − late point', $first, $first + 2)
set xlabel 'time (s)'
set ylabel 'signal (mV)'
set key top right box opaque spacing 1.1
set grid ytics lc rgb '#dddddd'
set yrange [-0.55:2.45]
set style line 1 lc rgb '#3b6ea8' lw 1.5
set style line 2 lc rgb '#888888' dt 2 lw 1
set style line 3 lc rgb '#d1495b' pt 7 ps 1.1
set style line 4 lc rgb '#2a9d3f' pt 5 ps 1.1
set style arrow 1 heads size screen 0.008,90 lc rgb '#444444' lw 1.5
plot '$work/signal' using 2:3 with lines ls 1 title 'signal', \
     '$work/beats' using 1:(-0.55):(0):(2.0) with vectors nohead ls 2 title 'QRS position (column 5 of 100.qrs)', \
     '' using 3:4 with points ls 3 title 'early point: position + 16 samples (45 ms)', \
     '' using 5:6 with points ls 4 title 'late point: position + 37 samples (105 ms)', \
     '' using 5:4:(0):(\$6 - \$4) with vectors arrowstyle 1 notitle, \
     '' using 3:4:(\$5 - \$3):(0) with vectors nohead lc rgb '#444444' dt 3 notitle, \
     '' using (\$5 + 0.015):((\$4 + \$6) / 2):(sprintf('Δ = %s mV', stringcolumn(7))) with labels left font 'sans,12' notitle
GNUPLOT
echo "wrote $output"
