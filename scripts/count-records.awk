# beat-amplitude-batch's counter, the one writer of the run's messages while
# records run. Reads one line for each record done: "m" when it was measured,
# "f FILE" when it failed, FILE being the file of the work folder WORK (in
# the environment) that holds its failure lines, or "f" alone when the record
# wrote them itself. Writes the failure lines, keeps a progress line on a
# terminal (tty=1), which each failure first erases, and ends with the
# summary; exits 0 when each of the FOUND records was measured.
#   WORK=FOLDER awk -v name=NAME -v found=FOUND -v tty=0|1 -f count-records.awk
function progress() {
    printf "\r%s: %d of %d records done\033[K", name, measured + failed, found
    fflush()
}
BEGIN {
    work = ENVIRON["WORK"]
    erase = tty ? "\r\033[K" : ""
    if (tty) progress()
}
$0 == "m" { measured++ }
$1 == "f" {
    failed++
    text = ""
    if ($0 != "f") {
        file = work "/" substr($0, 3)
        while ((getline line <file) > 0) text = text line "\n"
        close(file)
    }
    printf "%s%s", erase, text
    fflush()
}
tty { progress() }
END {
    line = sprintf("%s: %d of %d %s measured, %d failed", name, measured, found,
                   found == 1 ? "record" : "records", failed)
    if (measured + failed < found)
        line = line sprintf(", %d not run", found - measured - failed)
    printf "%s%s\n", erase, line
    exit measured == found ? 0 : 1
}
