# archive-records' choice of each record's folder in OUT. Reads, separated
# by NUL bytes, groups of records: an empty field, the prefix that their
# paths share as written, the physical path it leads to, their folders'
# common part in OUT and whether they are this run's to measure (1 or 0),
# then the records' paths. Each record is kept once, by its physical path;
# its folder is the group's part and the path below the group's prefix,
# without empty and . parts, each .. taking away the part before it (and
# dropped where none is), and without the extension .hea, .edf or .bdf. A record whose folder is another's, or whose name leaves it none of
# its own (a record named . or ..), fails: its failure line goes to a file
# WORK/refused.N of its own. The records to measure go to WORK/records,
# each with its folder, NUL-terminated; their number is printed.
#   work=WORK out=OUT LC_ALL=C awk -f shown.awk -f archive-records.awk
# folder(PATH): the folder in OUT for the record at PATH, or "" where its
# name leaves it none.
function folder(path,    parts, n, i, kept, k, result, last) {
    n = split(path, parts, "/")
    k = 0
    for (i = 1; i <= n; i++) {
        if (parts[i] == ".." && k > 0)
            k--
        else if (parts[i] != "" && parts[i] != "." && parts[i] != "..")
            kept[++k] = parts[i]
    }
    result = ""
    for (i = 1; i <= k; i++)
        result = result (i > 1 ? "/" : "") kept[i]
    last = k > 0 ? kept[k] : ""
    if (last ~ /.\.hea$/ || tolower(last) ~ /.\.(edf|bdf)$/) {
        result = substr(result, 1, length(result) - 4)
        last = substr(last, 1, length(last) - 4)
    }
    return last == "." || last == ".." ? "" : result
}
# normal(PATH): PATH without its empty and . parts.
function normal(path,    parts, n, i, result) {
    n = split(path, parts, "/")
    result = ""
    for (i = 1; i <= n; i++) {
        if (parts[i] != "" && parts[i] != ".")
            result = result (result == "" ? "" : "/") parts[i]
    }
    return result
}
function refuse(line,    file) {
    if (!take)
        return
    file = work "/refused." ++refused
    printf "beat-amplitude-batch: %s: %s\n", shown($0), line >file
    close(file)
}
BEGIN {
    RS = "\0"
    work = ENVIRON["work"]
    records = work "/records"
    out = ENVIRON["out"]
    # xargs reads the file even where no record is left to measure.
    printf "" >records
}
$0 == "" { getline named; getline physical; getline part; getline take; skip = length(named); next }
{
    below = normal(substr($0, skip + 1))
    key = physical == "" ? "?" $0 : physical (physical ~ /\/$/ ? "" : "/") below
    if (key in seen)
        next
    seen[key]
    if (take)
        found++
    dest = folder(part "/" below)
    if (dest == "") {
        refuse("the record's name leaves it no folder of its own below " shown(out))
        next
    }
    if (dest in owner) {
        refuse(shown(out) "/" shown(dest) " is already the folder of " shown(owner[dest]))
        next
    }
    owner[dest] = $0
    if (take)
        printf "%s%c%s%c", $0, 0, dest, 0 >records
}
END { close(records); print found + 0 }
