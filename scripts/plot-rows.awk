# beat-amplitude-plot's data, from beat-amplitude-table's rows of one record:
#   points.dat  the finite amplitudes against hours ("hours amplitude beat"),
#               one block per label, in the order of labels.txt
#   median.dat  the running median of the N beats ("hours median"), each the
#               median of the 2 * reach + 1 N beats centred on it; of more
#               than `many` N beats (a day's), the median of each of 400
#               runs of them, at its middle beat, a line that does not hide
#               the points
#   median.txt  the median line's title
#   labels.txt  "colour shape count label" per label, most beats first
#   signal.txt  the signal and its unit, as the rows' last two columns name
#               them, a line each
# and on standard output "rows other untimed labels span": the number of
# rows, of those whose amplitude is not finite, of those without a time in
# seconds, of labels plotted, and the last time plotted in seconds.
#   awk -v palette="#rrggbb ..." -v reach=N -v many=N -f plot-rows.awk rows.csv

# The fields of a CSV line as RFC 4180 quotes them, into field[1..n]; no
# field of the rows but the record, here ".", can hold a line break.
function split_csv(line,    n, i, c, value, quoted) {
    n = 1
    value = ""
    quoted = 0
    for (i = 1; i <= length(line); i++) {
        c = substr(line, i, 1)
        if (quoted) {
            if (c == "\"" && substr(line, i + 1, 1) == "\"") {
                value = value c
                i++
            } else if (c == "\"") {
                quoted = 0
            } else {
                value = value c
            }
        } else if (c == "\"") {
            quoted = 1
        } else if (c == ",") {
            field[n++] = value
            value = ""
        } else {
            value = value c
        }
    }
    field[n] = value
    return n
}

# The median of normal[first..last], sorted by insertion.
function median_of(first, last,    m, i, j, v, window) {
    m = 0
    for (i = first; i <= last; i++) {
        v = normal[i]
        for (j = m; j > 0 && window[j] > v; j--)
            window[j + 1] = window[j]
        window[j + 1] = v
        m++
    }
    return m % 2 ? window[(m + 1) / 2] : (window[m / 2] + window[m / 2 + 1]) / 2
}

NR == 1 { next }
{
    split_csv($0)
    if (!rows) {
        signal = field[8]
        unit = field[9]
    }
    rows++
    label = field[3]
    time = field[5]
    amplitude = field[7]
    kind = tolower(amplitude)
    sub(/^[-+]/, "", kind)
    if (kind ~ /^(inf|nan)/) {
        other++
        next
    }
    if (time !~ /^[-+]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][-+]?[0-9]+)?$/) {
        untimed++
        next
    }
    if (!(label in count))
        labels[++label_count] = label
    count[label]++
    if (time + 0 > span)
        span = time + 0
    point[label, count[label]] = sprintf("%.10g %s %s", time / 3600, amplitude, field[2])
    if (label == "N") {
        normal[++normals] = amplitude + 0
        normal_hours[normals] = time / 3600
    }
}
END {
    # Most beats first, then in byte order.
    for (i = 2; i <= label_count; i++) {
        l = labels[i]
        for (j = i - 1; j > 0 && (count[labels[j]] < count[l] || (count[labels[j]] == count[l] && labels[j] > l)); j--)
            labels[j + 1] = labels[j]
        labels[j + 1] = l
    }
    # Past the colours, the next point shape.
    colours = split(palette, colour, " ")
    shapes = split("7 5 9 11 13", shape, " ")
    for (i = 1; i <= label_count; i++) {
        l = labels[i]
        if (i > 1)
            printf "\n\n" > "points.dat"
        for (k = 1; k <= count[l]; k++)
            print point[l, k] > "points.dat"
        printf "%s %s %d %s\n", colour[(i - 1) % colours + 1], shape[int((i - 1) / colours) % shapes + 1],
            count[l], l > "labels.txt"
    }
    if (normals > many) {
        run = int(normals / 400)
        for (first = 1; first + run - 1 <= normals; first += run)
            printf "%.10g %.10g\n", normal_hours[first + int(run / 2)], median_of(first, first + run - 1) > "median.dat"
        printf "N, median of each %d\n", run > "median.txt"
    } else {
        for (k = 1; k <= normals; k++) {
            first = k > reach ? k - reach : 1
            last = k + reach < normals ? k + reach : normals
            printf "%.10g %.10g\n", normal_hours[k], median_of(first, last) > "median.dat"
        }
        printf "N, running median of %d\n", 2 * reach + 1 > "median.txt"
    }
    printf "%s\n%s\n", signal, unit > "signal.txt"
    print rows + 0, other + 0, untimed + 0, label_count + 0, span + 0
}
