# beat-amplitude-batch's records, each folder once however often it is named.
# Reads, separated by NUL bytes, for each DIR (or list line) an empty item,
# the folder as named, its physical path (empty where it has none) and the
# paths of the 100.qrs files found from it; writes to the file RECORDS (in
# the environment) the folder of each 100.qrs whose physical place was not
# seen before, each followed by a NUL byte, and prints their number.
# A NUL as record separator and "%c" of 0 are beyond POSIX awk; mawk, gawk
# and busybox awk take both, as find -print0 and xargs -0 are beyond older
# POSIX tools.
#   LC_ALL=C RECORDS=FILE SKIPPED=FILE awk -f each-folder-once.awk
BEGIN { RS = "\0"; records = ENVIRON["RECORDS"]; skipped = ENVIRON["SKIPPED"] }
$0 == "" { getline named; getline physical; skip = length(named); next }
{
    if (physical == "") {
        key = "?" $0
    } else {
        below = substr($0, skip + 1)
        sub(/^\/+/, "", below)
        key = physical (physical ~ /\/$/ ? "" : "/") below
    }
    if (!(key in seen)) {
        seen[key]
        folder = $0
        sub(/\/100\.qrs$/, "", folder)
        # A database's folder (one that holds RECORDS) is no record's, so a
        # 100.qrs imported among its files is not measured; a line in the
        # file SKIPPED (in the environment) says so.
        list = folder "/RECORDS"
        if ((getline line <list) >= 0) {
            close(list)
            shown = folder == "" ? "/" : folder
            gsub(/[[:cntrl:]]/, "?", shown)
            printf "%s: a database's folder (it holds RECORDS), not a record's: measure its records with -O OUT\n", shown >>skipped
            next
        }
        printf "%s%c", folder == "" ? "/" : folder, 0 >records
        found++
    }
}
END { close(records); print found + 0 }
