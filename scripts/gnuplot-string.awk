# beat-amplitude-plot's gnuplot strings: writes the whole input, its line
# breaks included but for the last, as a gnuplot string expression in which
# gnuplot expands nothing: pieces in single quotes (where a backslash is
# itself) joined by `.`, each ' between them as "'" (a piece cannot start
# with a doubled one), each control byte as shown() shows it, each byte
# past ASCII too where `high` is set, and the > of ]]> as \076, since the
# text of an SVG cannot hold ]]>.
#   awk -v high=0|1 -f shown.awk -f gnuplot-string.awk
BEGIN {
    for (i = 128; i < 256; i++)
        code[sprintf("%c", i)] = i
}
{ text = text (NR > 1 ? "\n" : "") $0 }
END {
    text = shown(text)
    out = "'"
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (high && (c in code))
            out = out sprintf("\\%03o", code[c])
        else if (c == "'")
            out = out "' . \"'\" . '"
        else if (c == ">" && substr(out, length(out) - 1) == "]]")
            out = out "\\076"
        else
            out = out c
    }
    printf "%s'", out
}
