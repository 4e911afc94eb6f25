# beat-amplitude-plot's escaping: writes the whole input, its line breaks
# included but for the last, with each control byte as \ooo, and each byte
# past ASCII too where `high` is set, and each `quote` doubled, as a gnuplot
# string in single quotes writes it.
#   awk -v quote=Q -v high=0|1 -f escaped.awk
BEGIN {
    for (i = 1; i < 256; i++)
        code[sprintf("%c", i)] = i
}
{ text = text (NR > 1 ? "\n" : "") $0 }
END {
    out = ""
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        n = code[c]
        if (n < 32 || n == 127 || (high && n > 127))
            out = out sprintf("\\%03o", n)
        else if (c == quote)
            out = out c c
        else
            out = out c
    }
    printf "%s", out
}
