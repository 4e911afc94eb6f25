# The one rule for showing a name in a one-line message, as the programs
# show theirs: each control byte (below 32, and 127) as \ooo, in octal, so
# that no byte of a name reaches a terminal raw. Read with -f before the
# program that calls shown(TEXT).
BEGIN {
    for (shown_i = 1; shown_i < 32; shown_i++)
        shown_controls = shown_controls sprintf("%c", shown_i)
    shown_controls = shown_controls sprintf("%c", 127)
}
function shown(text,    out, i, c, n) {
    out = ""
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        n = index(shown_controls, c)
        out = out (n == 0 ? c : sprintf("\\%03o", n == 32 ? 127 : n))
    }
    return out
}
# With -v show_input=1, the whole input, its line breaks included but for
# the last, is printed shown, for the shell's shown().
show_input { shown_text = shown_text (NR > 1 ? "\n" : "") $0 }
END {
    if (show_input)
        printf "%s", shown(shown_text)
}
