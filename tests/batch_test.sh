#!/bin/sh
# beat-amplitude-batch over generated trees of records, as a table of runs:
# each row gives the command, its exit status, its standard output and its
# standard error, compared whole (failure lines in any order, the summary
# last), and a check of the reports it leaves.
#   batch_test.sh BUILD_DIR
set -eu
build=$(cd "$1" && pwd)
sbatch_script=$(cd "$(dirname "$0")/../scripts" && pwd)/beat-amplitude.sbatch
# shellcheck source=tests/support/batch_rows.sh
. "$(dirname "$0")/support/batch_rows.sh"
make_work batch
cleanup() {
    # The slow programs of an interrupted row that went wrong.
    [ ! -s "$work/slow.pids" ] || xargs kill <"$work/slow.pids" 2>/dev/null || :
    chmod -R u+rwx "$work"
    rm -rf "$work"
}
trap cleanup EXIT

mkdir good
"$build/make-record" good 30

# record DIR N: a good record of the first N beats, so that each folder's
# report differs from the others'.
record() {
    mkdir -p "$1"
    head -n "$2" good/100.qrs >"$1/100.qrs"
    cp good/100_extracted.dat "$1/"
}

# broken DIR N: a record whose beat N lies outside its signal, with the
# report of an earlier run; the file "broken" marks it for the checks.
broken() {
    record "$1" 3
    printf '%d N 0 0 %d\n' "$2" $((20000 + $2)) >>"$1/100.qrs"
    echo "an earlier report" >"$1/amplitudes.txt"
    : >"$1/broken"
}

# shown NAME: NAME as the tools show it, each control byte as \ooo.
shown() {
    perl -e '$_ = shift; s/([\x00-\x1f\x7f])/sprintf("\\%03o", ord $1)/ge; print' -- "$1"
}
# failure DIR [SHOWN]: the line the batch writes for a broken record: its
# folder (or SHOWN), shown, and beat-amplitude's own message.
failure() {
    message=$(cd -P -- "$1" && ! "$program" 2>&1 >/dev/null) || fail "$1 did not fail"
    printf 'beat-amplitude-batch: %s: %s\n' "$(shown "${2-$1}")" "$message"
}

# odd_tree ROOT: seven good records, six of them with folder names that a
# careless script splits, expands or reads as options.
odd_tree() {
    record "$1/plain" 10
    i=10
    for name in "with space" "it's \"quoted\"" -dash "new${nl}line" "a\$b \`c\` *" 'back\slash'; do
        i=$((i + 1))
        record "$1/deeper/$name" "$i"
    done
}
odd_tree odd
odd_tree named
odd_tree pristine

# 50 broken records among 10 good ones, and one broken with a line break in
# its name.
for i in $(seq 1 60); do
    if [ $((i % 6)) -eq 0 ]; then
        record "many/r$i" "$i"
    else
        broken "many/r$i" "$i"
    fi
done
broken "many/new${nl}line" 61
{
    for i in $(seq 1 60); do
        [ $((i % 6)) -eq 0 ] || failure "many/r$i"
    done
    failure "many/new${nl}line"
    echo "beat-amplitude-batch: 10 of 61 records measured, 51 failed"
} >many.err

"$batch" -h >usage
[ "$(head -n 1 usage)" = "usage: beat-amplitude-batch [-j JOBS] [-o NAME] [--] DIR..." ] ||
    fail "-h gives no usage: $(cat usage)"
# usage_error MESSAGE: the whole of a usage error's output, MESSAGE and the
# line that points to the help.
usage_error() {
    printf "beat-amplitude-batch: %s\nTry 'beat-amplitude-batch --help' for more information.\n" "$1"
}

# The checks that follow a run.
# reports NAME: every record below the current folder has its correct report
# in NAME, as beat-amplitude gives it run directly, unless it is broken, in
# which case it has none; no temporary file is left.
reports() {
    find . -name 100.qrs -exec sh -c '
        program=$1 name=$2
        shift 2
        for qrs; do
            dir=${qrs%/100.qrs}
            if [ -e "$dir/broken" ]; then
                [ ! -e "$dir/$name" ] || { echo "$dir kept a report"; exit 1; }
            else
                (cd -P -- "$dir" && "$program") | cmp -s - "$dir/$name" ||
                    { echo "$dir has a wrong or no report"; exit 1; }
            fi
        done' sh "$program" "$1" {} + >&2 || return 1
    left=$(find . -name '*.part')
    [ -z "$left" ] || fail "temporary files left: $left"
}
untouched() {
    [ -z "$(find pristine -name amplitudes.txt)" ]
}

# The batch script alone, and beside a program that fails without a word.
batch_copy alone
batch_copy beside-silent
printf '#!/bin/sh\nexit 3\n' >beside-silent/beat-amplitude
chmod +x beside-silent/beat-amplitude
# A program that prints the report it finds: the old report must stay whole
# while the new one is written.
batch_copy beside-reader
mkdir kept
printf '#!/bin/sh\ncat amplitudes.txt\n' >beside-reader/beat-amplitude
chmod +x beside-reader/beat-amplitude
echo "an earlier report" >kept/amplitudes.txt
: >kept/100.qrs
# A beat-amplitude on PATH that must lose to the one beside the script.
mkdir decoy
printf '#!/bin/sh\necho decoy\n' >decoy/beat-amplitude
chmod +x decoy/beat-amplitude
# An exported CDPATH with a folder of the same name as the script's.
mkdir -p cdpath/beside-silent
# A program killed by a signal.
batch_copy beside-killed
printf '#!/bin/sh\nkill -KILL $$\n' >beside-killed/beat-amplitude
chmod +x beside-killed/beat-amplitude
# A program that ends its record's own shell by a signal, as a TERM that
# comes before that shell sets its trap does: the shell above it must not
# write its note of that ("Killed") to the batch's standard error.
batch_copy beside-shell-killed
printf '#!/bin/sh\nkill -KILL "$PPID"\n' >beside-shell-killed/beat-amplitude
chmod +x beside-shell-killed/beat-amplitude
mkdir -p shell-killed/r
: >shell-killed/r/100.qrs
# A slow program, which notes the pids of its shell and of its sleep in
# $STUB_PIDS, sleeps $STUB_SECONDS and prints its report.
batch_copy beside-slow
cat >beside-slow/beat-amplitude <<'EOF'
#!/bin/sh
sleep "$STUB_SECONDS" &
echo "$$ $!" >>"$STUB_PIDS"
wait $!
echo "a slow report"
EOF
chmod +x beside-slow/beat-amplitude
for dir in slow/r1 slow/r2 slow/r3 twice/r1 twice/r2; do
    mkdir -p "$dir"
    : >"$dir/100.qrs"
done
echo "an earlier report" >slow/r1/amplitudes.txt

# Folders named more than once: through DIRs that hold one another, a
# symbolic link, a trailing slash and repeated list lines.
for i in $(seq 1 20); do
    record "dup/r$i" $((i + 20))
done
broken dup/bad 5
ln -s dup dup-link
ln -s odd odd-link
printf 'dup/r1\ndup/r1\n./dup/r1/\ndup-link/r1\ndup/bad\ndup/bad/\n' >dup.list
{
    failure dup/bad
    echo "beat-amplitude-batch: 20 of 21 records measured, 1 failed"
} >dup.err
{
    failure dup/bad
    echo "beat-amplitude-batch: 1 of 2 records measured, 1 failed"
} >dup-list.err
# A report name with a leading dash, over a record that fails and has an
# earlier report of that name.
record od/good 8
broken od/bad 9
echo "an earlier report" >od/bad/-report.txt
{
    failure od/bad
    echo "beat-amplitude-batch: 1 of 2 records measured, 1 failed"
} >od.err
# List lines that cd reads as options.
record ld/-dash 12
record ld/- 13
broken ld/-bad 14
printf -- '-dash\n-\n-bad\n' >ld/list
{
    failure ld/-bad ./-bad
    echo "beat-amplitude-batch: 2 of 3 records measured, 1 failed"
} >ld.err
# A folder this user cannot write in, holding an earlier report, and a
# list it cannot read; as root, the rows run as nobody.
record perm/ro 15
echo "an earlier report" >perm/ro/amplitudes.txt
chmod a-w perm/ro
echo odd/plain >secret.list
chmod a-rwx secret.list
{
    echo "beat-amplitude-batch: perm/ro: cannot write in the folder"
    echo "beat-amplitude-batch: perm/ro: rm: cannot remove 'amplitudes.txt': $(reason EACCES)"
    echo "beat-amplitude-batch: 0 of 1 record measured, 1 failed"
} >perm.err
echo "beat-amplitude-batch: secret.list: $(reason EACCES)" >secret.err
# Temporary folders: a relative one, and one that takes no file.
mkdir -m 1777 reltmp fulltmp
echo "beat-amplitude-batch: fulltmp: cannot write a temporary file" >fulltmp.err
# A TMPDIR on a file system without FIFOs, whose mkfifo fails as fusefat's
# does.
mkdir -m 1777 fifotmp no-fifo
printf '#!/bin/sh\necho "mkfifo: cannot create fifo '\''$2'\'': Input/output error" >&2\nexit 1\n' >no-fifo/mkfifo
chmod +x no-fifo/mkfifo
echo "beat-amplitude-batch: fifotmp: cannot make a FIFO there: Input/output error (TMPDIR must be on a file system that holds FIFOs, not FAT)" >fifotmp.err

printf 'beat-amplitude-batch: 7 of 7 records measured, 0 failed\n' >odd.err
printf 'beat-amplitude-batch: 1 of 1 record measured, 0 failed\n' >kept.err
printf 'beat-amplitude-batch: 2 of 2 records measured, 0 failed\n' >twice.err
printf 'beat-amplitude-batch: 0 of 3 records measured, 0 failed, 3 not run\n' >interrupted.err
echo "beat-amplitude-batch: no record folder: no folder at or below empty holds 100.qrs" >empty.err
mkdir empty
# Records of the field's formats, not yet imported.
mkdir -p mitdb/x
: >mitdb/x/100.hea
{
    echo "beat-amplitude-batch: no record folder: no folder at or below the DIRs given holds 100.qrs"
    echo "beat-amplitude-batch: mitdb/x/100.hea: an MIT record: measure such records with -O OUT (beat-amplitude-batch -O OUT DIR...)"
} >mitdb.err
printf 'beat-amplitude-batch: 0 of 0 records measured, 0 failed\n' >empty-list.err
mkdir -p lists/listed-without-inputs
printf 'odd/plain\n\nlists/listed-without-inputs\n' >lists/list
cp lists/list ./-list.txt
: >lists/listed-without-inputs/broken
{
    printf 'beat-amplitude-batch: lists/listed-without-inputs: %s\n' \
        "$(cd lists/listed-without-inputs && ! "$program" 2>&1 >/dev/null)"
    echo "beat-amplitude-batch: 1 of 2 records measured, 1 failed"
} >list.err
broken dash-top/-broken 1
{
    failure dash-top/-broken | sed 's|: dash-top/|: ./|'
    echo "beat-amplitude-batch: 0 of 1 record measured, 1 failed"
} >dash.err
{
    echo "beat-amplitude-batch: odd/plain: beat-amplitude exited with status 3"
    echo "beat-amplitude-batch: 0 of 1 record measured, 1 failed"
} >silent.err
{
    echo "beat-amplitude-batch: ../odd/plain: beat-amplitude exited with status 3"
    echo "beat-amplitude-batch: 0 of 1 record measured, 1 failed"
} >silent-here.err
{
    echo "beat-amplitude-batch: odd/plain: beat-amplitude killed by signal KILL"
    echo "beat-amplitude-batch: 0 of 1 record measured, 1 failed"
} >killed.err
printf 'beat-amplitude-batch: 0 of 1 record measured, 0 failed, 1 not run\n' >shell-killed.err
printf 'beat-amplitude-batch: beat-amplitude: not found beside %s nor on PATH\n' "$work/alone" >alone.err
usage_error "unknown option -x" >unknown.err
usage_error "no DIR given" >nodir.err
usage_error "nosuch: $(reason ENOENT)" >nosuch.err
usage_error "good/100.qrs: $(reason ENOTDIR)" >notdir.err
usage_error "-j 0: JOBS must be a whole number from 1 to 2147483647" >j0.err
usage_error "-j two: JOBS must be a whole number from 1 to 2147483647" >jtwo.err
usage_error "-j 2147483648: JOBS must be a whole number from 1 to 2147483647" >jbig.err
usage_error "-j 99999999999999999999: JOBS must be a whole number from 1 to 2147483647" >jhuge.err
usage_error "option -j needs a value" >jvalue.err
usage_error "-o 100.qrs: NAME must be a file name other than the inputs'" >oinput.err
usage_error "-o a/b: NAME must be a file name other than the inputs'" >oslash.err
usage_error "-l LIST takes no DIR" >listdir.err
usage_error "-o a\\012b: NAME must be a file name other than the inputs'" >onl.err
usage_error "lists: $(reason EISDIR)" >listfolder.err
# A list through a pipe.
record piped/r 16
printf 'beat-amplitude-batch: 1 of 1 record measured, 0 failed\n' >piped.err
# A mkfifo or setsid that sends TERM to the batch as it starts the records.
for tool in mkfifo setsid; do
    mkdir "term-from-$tool"
    printf '#!/bin/sh\nkill -TERM "$PPID"\nexec %s "$@"\n' "$(command -v "$tool")" >"term-from-$tool/$tool"
    chmod +x "term-from-$tool/$tool"
done

odd_reports() { (cd odd && reports amplitudes.txt); }
named_reports() { (cd named && reports report.txt) && [ -z "$(find named -name amplitudes.txt)" ]; }
many_reports() { (cd many && reports amplitudes.txt); }
list_reports() { (cd lists && reports amplitudes.txt) && [ -s odd/plain/amplitudes.txt ]; }
dash_reports() { (cd dash-top && reports amplitudes.txt); }
kept_report() { [ "$(cat kept/amplitudes.txt)" = "an earlier report" ]; }
silent_reports() { [ ! -e odd/plain/amplitudes.txt ]; }
no_shell_killed_report() { [ ! -e shell-killed/r/amplitudes.txt ]; }
piped_reports() { (cd piped && reports amplitudes.txt); }
dup_reports() { (cd dup && reports amplitudes.txt); }
od_reports() { (cd od && reports -report.txt); }
ld_reports() { (cd ld && reports amplitudes.txt) && [ ! -e ld/amplitudes.txt ] && [ ! -e amplitudes.txt ]; }
perm_kept() { [ "$(cat perm/ro/amplitudes.txt)" = "an earlier report" ] && [ -z "$(find perm -name '*.part')" ]; }
reltmp_reports() { many_reports && [ -z "$(ls -A reltmp)" ]; }
fulltmp_left() { [ -z "$(ls -A fulltmp)" ] && [ -z "$(find many -name '*.part')" ]; }
fifotmp_left() { [ -z "$(ls -A fifotmp)" ] && [ -z "$(find many -name '*.part')" ]; }
twice_reports() {
    cmp -s twice.err first.err &&
        [ "$(cat twice/r1/amplitudes.txt twice/r2/amplitudes.txt)" = "a slow report${nl}a slow report" ] &&
        [ -z "$(find twice -name '*.part')" ]
}
# Two runs at once over the same two records, beside the slow program; the
# first one's standard error goes to first.err.
twice() {
    STUB_SECONDS=1 STUB_PIDS=$work/twice.pids "$work/beside-slow/beat-amplitude-batch" twice 2>first.err &
    first=$!
    status=0
    STUB_SECONDS=1 STUB_PIDS=$work/twice.pids "$work/beside-slow/beat-amplitude-batch" twice || status=$?
    wait "$first" && return "$status"
}
# interrupt SIGNAL TARGET: runs the batch beside the slow program over three
# records, three at a time, in a process group of its own; once the three
# run, sends SIGNAL to the group (as Ctrl-C on a terminal does) or to the
# script alone, and returns the batch's exit status. A batch that has not
# stopped 30 s later is killed and the row fails.
interrupt() {
    : >slow.pids
    STUB_SECONDS=60 STUB_PIDS=$work/slow.pids \
        setsid env --default-signal=INT "$work/beside-slow/beat-amplitude-batch" -j 3 slow &
    pid=$!
    tries=0
    until [ "$(wc -l <slow.pids)" -eq 3 ]; do
        tries=$((tries + 1))
        [ "$tries" -lt 300 ] || fail "$label: the slow records did not start"
        sleep 0.1
    done
    case $2 in
    group) kill -"$1" "-$pid" ;;
    script) kill -"$1" "$pid" ;;
    esac
    setsid sh -c 'sleep 30; kill -KILL "$1"' sh "$pid" &
    watchdog=$!
    status=0
    wait "$pid" || status=$?
    kill -TERM "-$watchdog" 2>/dev/null || fail "$label: the batch did not stop within 30 s"
    return "$status"
}
# term_from TOOL: runs the batch beside the slow program over three records
# with the TOOL that sends TERM first on PATH; one that has not stopped 30 s
# later is killed.
term_from() {
    : >slow.pids
    STUB_SECONDS=60 STUB_PIDS=$work/slow.pids PATH=$work/term-from-$1:$PATH \
        timeout -s KILL 30 "$work/beside-slow/beat-amplitude-batch" -j 3 slow
}
# After an interruption: no temporary report, no program left running, and
# the records that were not measured as they were.
stopped() {
    # shellcheck disable=SC2046 # a list of pids
    [ -z "$(find slow -name '*.part')" ] && ! alive $(cat slow.pids) &&
        [ "$(cat slow/r1/amplitudes.txt)" = "an earlier report" ] &&
        [ ! -e slow/r2/amplitudes.txt ] && [ ! -e slow/r3/amplitudes.txt ]
}

row "odd folder names" 0 none odd.err odd_reports "$batch" odd
row "odd folder names, again over the reports" 0 none odd.err odd_reports "$batch" -j 3 odd/
row "-o NAME" 0 none odd.err named_reports "$batch" -o report.txt named
row "51 failures at -j 8" 1 none many.err many_reports "$batch" -j 8 many
row "51 failures at -j 16" 1 none many.err many_reports "$batch" -j 16 many
row "51 failures at -j 61" 1 none many.err many_reports "$batch" -j 61 many
row "a list of folders" 1 none list.err list_reports "$batch" -l lists/list
row "a DIR with a leading dash" 1 none dash.err dash_reports sh -c 'cd dash-top && "$1" -j 2 -- -broken' sh "$batch"
row "no record" 1 none empty.err untouched "$batch" empty
row "no record, MIT records instead" 1 none mitdb.err untouched "$batch" empty mitdb
row "an empty list" 0 none empty-list.err untouched "$batch" -l none
row "on PATH when not beside" 0 none odd.err odd_reports env PATH="$build:$PATH" "$work/alone/beat-amplitude-batch" odd
row "beside before PATH" 0 none odd.err odd_reports env PATH="$work/decoy:$PATH" "$batch" odd
row "not found" 1 none alone.err untouched env PATH=/usr/bin:/bin "$work/alone/beat-amplitude-batch" pristine
row "a program that fails without a word" 1 none silent.err silent_reports "$work/beside-silent/beat-amplitude-batch" odd/plain
row "the old report whole during the run" 0 none kept.err kept_report "$work/beside-reader/beat-amplitude-batch" kept
row "run by sh from its own folder" 1 none silent-here.err silent_reports sh -c 'cd beside-silent && sh beat-amplitude-batch ../odd/plain'
row "a program killed by a signal" 1 none killed.err silent_reports "$work/beside-killed/beat-amplitude-batch" odd/plain
row "a record's shell killed by a signal" 1 none shell-killed.err no_shell_killed_report \
    "$work/beside-shell-killed/beat-amplitude-batch" shell-killed
row "an exported CDPATH" 1 none silent.err silent_reports env CDPATH="$work/cdpath" sh beside-silent/beat-amplitude-batch odd/plain
row "a DIR that is a symbolic link" 0 none odd.err odd_reports "$batch" odd-link
row "folders named many times" 1 none dup.err dup_reports "$batch" -j 8 dup dup/ dup/r1 dup-link ./dup/bad
row "folders listed many times" 1 none dup-list.err dup_reports "$batch" -j 8 -l dup.list
row "two runs at once on the same records" 0 none twice.err twice_reports twice
row "-o NAME with a leading dash" 1 none od.err od_reports "$batch" -o -report.txt od
row "list lines with a leading dash" 1 none ld.err ld_reports sh -c 'cd ld && "$1" -l list' sh "$batch"
row "a LIST with a leading dash" 1 none list.err list_reports "$batch" -l -list.txt
row "a relative TMPDIR" 1 none many.err reltmp_reports env TMPDIR=reltmp "$batch" -j 8 many
row "a TMPDIR that takes no file" 1 none fulltmp.err fulltmp_left \
    env TMPDIR=fulltmp sh -c 'ulimit -f 1 && exec "$1" -j 8 many' sh "$batch"
row "a TMPDIR that holds no FIFO" 1 none fifotmp.err fifotmp_left env TMPDIR=fifotmp PATH="$work/no-fifo:$PATH" "$batch" -j 8 many
row "-j at its largest" 0 none odd.err odd_reports "$batch" -j 2147483647 odd
if as_other test -x "$work/perm"; then
    row "a folder that cannot be written" 1 none perm.err perm_kept as_other "$batch" perm
    row "a LIST that cannot be read" 1 none secret.err untouched as_other "$batch" -l secret.list
else
    echo "skipped the permission rows: the work folder is closed to nobody" >&2
fi
row "Ctrl-C" 130 none interrupted.err stopped interrupt INT group
row "TERM to the process group" 143 none interrupted.err stopped interrupt TERM group
row "TERM to the script alone" 143 none interrupted.err stopped interrupt TERM script
row "HUP to the script alone" 129 none interrupted.err stopped interrupt HUP script
row "TERM as the search ends" 143 none interrupted.err stopped term_from mkfifo
row "TERM as the records start" 143 none interrupted.err stopped term_from setsid

# Signals at many moments, from the run's first millisecond to after its
# records started: TERM to the script, Ctrl-C (INT to its group), and
# SIGKILL of the script, after which its work folder's keeper stops the
# records and removes the folder. No temporary folder or report is left, no
# record runs on, and none starts after the three that run at the signal.
for i in 1 2 3 4 5 6; do
    mkdir -p "early/r$i"
    : >"early/r$i/100.qrs"
done
# start_slow: the batch beside the slow program over the six records, three
# at a time, in a process group of its own, as $pid, once it runs (before,
# env has yet to give it back the INT that a background command starts
# without).
start_slow() {
    : >early.pids
    STUB_SECONDS=60 STUB_PIDS=$work/early.pids \
        setsid env --default-signal=INT "$work/beside-slow/beat-amplitude-batch" -j 3 early 2>early.err &
    pid=$!
    until [ "$(cat "/proc/$pid/comm" 2>/dev/null || echo gone)" = beat-amplitude- ]; do
        [ -e "/proc/$pid" ] || fail "the batch did not start: $(cat early.err)"
    done
}
# left: what a stopped run left behind, or nothing.
left() {
    # shellcheck disable=SC2046 # a list of pids
    if alive $(cat early.pids); then
        echo "a record still runs"
    fi
    ls -A "$TMPDIR"
    find early -name '*.part' -o -name amplitudes.txt
    [ "$(wc -l <early.pids)" -le 3 ] || echo "records started after the signal: $(cat early.pids)"
}
for delay in 0 0.001 0.002 0.003 0.005 0.007 0.01 0.013 0.016 0.02 0.025 0.03 0.035 0.04 0.05 0.07 0.1 0.15 0.2 0.3; do
    for signal in TERM/script/143 INT/group/130 KILL/script/137; do
        start_slow
        sleep "$delay"
        case $signal in
        */group/*) kill "-${signal%%/*}" "-$pid" ;;
        *) kill "-${signal%%/*}" "$pid" ;;
        esac
        status=0
        wait "$pid" 2>/dev/null || status=$?
        [ "$status" -eq "${signal##*/}" ] ||
            fail "${signal%%/*} after $delay s: exit status $status: $(cat early.err)"
        # The keeper acts within a second, and the records stop on TERM (or
        # KILL 10 s later).
        tries=0
        until [ -z "$(left)" ]; do
            tries=$((tries + 1))
            if [ "$signal" = "${signal#KILL}" ] || [ "$tries" -ge 150 ]; then
                fail "${signal%%/*} after $delay s left: $(left)"
            fi
            sleep 0.1
        done
    done
done
# TERM to the run's group as it removes its work folder at its end, with an
# rm on PATH that waits a moment first: the folder still goes, and the run's
# status stands.
mkdir slow-rm
cat >slow-rm/rm <<EOF
#!/bin/sh
case \$* in *beat-amplitude-batch.*) echo \$\$ >>"\$RM_PIDS" && sleep 2 ;; esac
exec $(command -v rm) "\$@"
EOF
chmod +x slow-rm/rm
: >rm.pids
RM_PIDS=$work/rm.pids PATH=$work/slow-rm:$PATH setsid "$batch" odd/plain 2>rm.err &
pid=$!
until [ -s rm.pids ]; do
    [ -e "/proc/$pid" ] || fail "the run ended before its rm: $(cat rm.err)"
    sleep 0.01
done
kill -TERM "-$pid"
status=0
wait "$pid" || status=$?
[ "$status" -eq 0 ] || fail "TERM as the run ends: exit status $status: $(cat rm.err)"
[ -z "$(ls -A "$TMPDIR")" ] || fail "TERM as the run ends left $(ls -A "$TMPDIR")"

# SIGKILL in the middle of a run of the real program over 1,000 records,
# four at a time: after the kill, at most the four records running finish,
# and the work folder goes.
for i in $(seq 1000); do
    mkdir -p "cohort/r$i"
    ln good/100.qrs good/100_extracted.dat "cohort/r$i/" 2>/dev/null ||
        cp good/100.qrs good/100_extracted.dat "cohort/r$i/"
done
reports_of_cohort() {
    find cohort -name amplitudes.txt | wc -l
}
"$batch" -j 4 cohort 2>cohort.err &
pid=$!
until [ "$(reports_of_cohort)" -ge 50 ]; do
    [ -e "/proc/$pid" ] || fail "the cohort's run ended before the kill: $(cat cohort.err)"
done
kill -KILL "$pid"
# On a loaded machine the killed script may run on for a moment before it
# is gone; its records are counted from then.
while alive "$pid"; do sleep 0.01; done
at_kill=$(reports_of_cohort)
wait "$pid" 2>/dev/null || :
sleep 2
after=$(reports_of_cohort)
[ "$after" -le $((at_kill + 4)) ] ||
    fail "SIGKILL of a run: $at_kill reports at the kill, $after two seconds later"
[ -z "$(ls -A "$TMPDIR")" ] || fail "SIGKILL of a run left $(ls -A "$TMPDIR")"
[ -z "$(find cohort -name '*.part')" ] || fail "SIGKILL of a run left $(find cohort -name '*.part')"
(cd cohort && reports amplitudes.txt 2>/dev/null) || :
row "a LIST through a pipe" 0 none piped.err piped_reports sh -c 'echo piped/r | "$1" -l /dev/stdin' sh "$batch"
row "-h" 0 usage none untouched "$batch" -h
row "unknown option" 2 none unknown.err untouched "$batch" -x pristine
row "no DIR" 2 none nodir.err untouched "$batch" -j 2
row "missing DIR" 2 none nosuch.err untouched "$batch" pristine nosuch
row "DIR not a folder" 2 none notdir.err untouched "$batch" good/100.qrs
row "-j 0" 2 none j0.err untouched "$batch" -j 0 pristine
row "-j two" 2 none jtwo.err untouched "$batch" -j two pristine
row "-j above 2147483647" 2 none jbig.err untouched "$batch" -j 2147483648 pristine
row "-j of 20 digits" 2 none jhuge.err untouched "$batch" -j 99999999999999999999 pristine
row "-j without a value" 2 none jvalue.err untouched "$batch" -j
row "-o an input" 2 none oinput.err untouched "$batch" -o 100.qrs pristine
row "-o a path" 2 none oslash.err untouched "$batch" -o a/b pristine
row "-l and a DIR" 2 none listdir.err untouched "$batch" -l lists/list pristine
row "-l a folder" 2 none listfolder.err untouched "$batch" -l lists
row "-o a name with a line break" 2 none onl.err untouched "$batch" -o "a${nl}b" pristine

# Hostile trees: inputs that are FIFOs without a writer or links to
# devices, each a failure of its own while the run goes on (a regression
# stalls, and timeout ends the row).
record hostile/good 17
for dir in fifo zero random both; do
    broken "hostile/$dir" 4
done
rm hostile/fifo/100.qrs hostile/both/100.qrs
mkfifo hostile/fifo/100.qrs hostile/both/100.qrs
ln -sf /dev/zero hostile/zero/100_extracted.dat
ln -sf /dev/zero hostile/both/100_extracted.dat
ln -sf /dev/urandom hostile/random/100.qrs
{
    echo "beat-amplitude-batch: hostile/fifo: 100.qrs: not a regular file"
    echo "beat-amplitude-batch: hostile/zero: 100_extracted.dat: not a regular file"
    echo "beat-amplitude-batch: hostile/random: 100.qrs: not a regular file"
    echo "beat-amplitude-batch: hostile/both: 100.qrs and 100_extracted.dat: not regular files"
    echo "beat-amplitude-batch: 1 of 5 records measured, 4 failed"
} >hostile.err
hostile_reports() { (cd hostile && reports amplitudes.txt); }
row "FIFOs and devices as inputs" 1 none hostile.err hostile_reports timeout 20 "$batch" -j 2 hostile

# A list with CRLF line ends, and a line naming no folder.
printf 'odd/plain\r\nnamed/plain\r\nnosuch/r\n' >crlf.list
{
    for dir in odd/plain named/plain; do
        printf 'beat-amplitude-batch: %s\\015: cannot enter the folder: %s (the name ends in a carriage return: has the list CRLF line ends?)\n' \
            "$dir" "$(reason ENOENT)"
    done
    echo "beat-amplitude-batch: nosuch/r: cannot enter the folder: $(reason ENOENT)"
    echo "beat-amplitude-batch: 0 of 3 records measured, 3 failed"
} >crlf.err
row "a list with CRLF line ends" 1 none crlf.err untouched "$batch" -l crlf.list

# Control bytes in a folder's name, each shown as \ooo.
tab=$(printf '\t')
esc=$(printf '\033')
broken "ctl/a${tab}b${esc}[31mc" 5
{
    failure "ctl/a${tab}b${esc}[31mc"
    echo "beat-amplitude-batch: 0 of 1 record measured, 1 failed"
} >ctl.err
ctl_reports() { (cd ctl && reports amplitudes.txt); }
row "control bytes in a folder's name" 1 none ctl.err ctl_reports "$batch" ctl

# Failure lines longer than a pipe writes at once (deep folders), through a
# slow reader: each stays whole.
deep=long
for _ in $(seq 15); do
    deep=$deep/$(printf '%0250d' 0)
done
for i in $(seq 10 49); do
    broken "$deep/r$i$(printf '%0250d' 0)" "$i"
done
{
    for dir in "$deep"/r*; do
        failure "$dir"
    done
    echo "beat-amplitude-batch: 0 of 40 records measured, 40 failed"
} >long.err
[ "$(head -n 1 long.err | wc -c)" -gt 4096 ] || fail "the long failure lines are short"
long_reports() { (cd long && reports amplitudes.txt); }
# through_slow_pipe COMMAND...: COMMAND's standard error through a pipe that
# is read only after a second, then 1000 bytes a millisecond, so that a long
# line is written in pieces as room comes.
through_slow_pipe() {
    : >slow-pipe.status
    { "$@" 2>&1 >/dev/null 3>&- || echo $? >&3; } 3>slow-pipe.status |
        perl -e 'sleep 1; while (sysread(STDIN, $b, 1000)) { syswrite(STDOUT, $b); select(undef, undef, undef, 0.001) }' >&2
    return "$(cat slow-pipe.status)"
}
row "long failure lines through a slow pipe" 1 none long.err long_reports through_slow_pipe "$batch" -j 15 long

# 400 records failing, eight to a step, their long failure lines read late
# by the counter (through a slow pipe): each step keeps the files of its
# failures apart until the counter reads them, so that each is named once.
for i in $(seq 100 499); do
    broken "late/r$i$(printf '%0200d' 0)" 5
done
{
    for dir in late/r*; do
        failure "$dir"
    done
    echo "beat-amplitude-batch: 0 of 400 records measured, 400 failed"
} >late.err
late_reports() { (cd late && reports amplitudes.txt); }
row "400 long failure lines read late" 1 none late.err late_reports through_slow_pipe "$batch" -j 2 late

# --help, other long options, and a last list line without its line break.
usage_error "unknown option --verbose" >verbose.err
usage_error "unknown option --frob" >frob.err
row "--help" 0 usage none untouched "$batch" --help
row "an unknown long option" 2 none verbose.err untouched "$batch" --verbose pristine
row "a long option with a value" 2 none frob.err untouched "$batch" --frob=1 pristine
record nonl/r 20
printf 'nonl/r' >nonl.list
nonl_reports() { (cd nonl && reports amplitudes.txt); }
row "a list whose last line has no line break" 0 none kept.err nonl_reports "$batch" -l nonl.list

# A folder below DIR that cannot be searched, as a user other than root.
record perm2/ok 18
record perm2/closed/r 19
chmod 0777 perm2/ok
{
    echo "beat-amplitude-batch: find: 'perm2/closed': $(reason EACCES)"
    echo "beat-amplitude-batch: 1 of 1 record measured, 0 failed"
} >perm2.err
perm2_reports() { (cd perm2/ok && reports amplitudes.txt); }
if as_other test -x "$work/perm"; then
    chmod 0 perm2/closed
    row "a folder that cannot be searched" 1 none perm2.err perm2_reports as_other "$batch" perm2
    chmod 0755 perm2/closed
fi

# The stopper of the records: a group that ignores TERM is killed after the
# grace time.
setsid sh -c 'trap "" TERM; exec sleep 300' &
stubborn=$!
until [ "$(cat "/proc/$stubborn/comm" 2>/dev/null)" = sleep ]; do sleep 0.01; done
if ! timeout 60 "$build/stop-records" -g "$stubborn"; then
    kill -KILL "$stubborn"
    fail "the stopper did not end a group that ignores TERM"
fi
status=0
{ wait "$stubborn"; } 2>/dev/null || status=$?
[ "$status" -eq 137 ] || fail "the group that ignores TERM ended with status $status, not by KILL"

# A task of the Slurm array job whose batch is stopped by a signal (its
# time limit) ends at once, with the failures so far in its partial file.
mkdir -p task/bin task/failures
cat >task/bin/beat-amplitude-batch <<'EOF'
#!/bin/sh
echo "beat-amplitude-batch: r1: a failure" >&2
kill -TERM $$
EOF
chmod +x task/bin/beat-amplitude-batch
printf 'r1\nr2\n' >task/list
status=0
(cd task && SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=0 SLURM_ARRAY_TASK_COUNT=1 \
    SLURM_ARRAY_JOB_ID=9 PATH=$work/task/bin:$PATH sh "$sbatch_script" -f failures list) 2>task.err || status=$?
[ "$status" -eq 143 ] || fail "the stopped task: exit status $status: $(cat task.err)"
[ "$(ls task/failures)" = failed-9_0.txt.part ] || fail "the stopped task left $(ls task/failures)"
[ "$(cat task/failures/failed-9_0.txt.part)" = "beat-amplitude-batch: r1: a failure" ] ||
    fail "the stopped task's failures: $(cat task/failures/failed-9_0.txt.part)"

# A task that cannot run its lines names each as the batch names folders.
printf 'r\001x\n' >task/ctl.list
rm -f task/failures/*
no_tmp=$(TMPDIR=$work/nosuch "$batch" -l /dev/null 2>&1) && fail "a TMPDIR that does not exist served"
status=0
(cd task && SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_MIN=0 SLURM_ARRAY_TASK_MAX=0 SLURM_ARRAY_TASK_COUNT=1 \
    SLURM_ARRAY_JOB_ID=9 PATH=$build:$PATH TMPDIR=$work/nosuch sh "$sbatch_script" -f failures ctl.list) \
    2>task.err || status=$?
[ "$status" -eq 1 ] || fail "the task that cannot run: exit status $status: $(cat task.err)"
[ "$(cat task/failures/failed-9_0.txt)" = "beat-amplitude.sbatch: r\\001x: not run: $no_tmp" ] ||
    fail "the task that cannot run: $(cat task/failures/failed-9_0.txt)"

# The step for records on its own, over a work folder of the test's: its
# outcome lines, the failure files they name, and the reports.
step=$build/measure-record
mkdir step-work
record step/good 9
broken step/bad 10
sh -c 'exit 0' &
wait $!
gone=$!
# step_row LABEL STATUS OUTCOME FAILURES BATCH FOLDER...: runs the step for
# the FOLDERs as a task of BATCH and compares its exit status, its outcome
# lines (with PID for the step's pid, taken from a failure file's name) and
# the failure files' text, in the order of their names.
step_row() {
    label=$1 want_status=$2 want_outcome=$3 want_failures=$4 step_batch=$5
    shift 5
    rm -f step-work/*
    status=0
    "$step" -p "$program" -o amplitudes.txt -t T0 -w "$work/step-work" -b "$step_batch" -- "$@" \
        >step.out 2>step.err || status=$?
    [ "$status" -eq "$want_status" ] || fail "$label: exit status $status, expected $want_status"
    pid=$(sed -n 's/^f failed\.\([0-9]*\)\.[0-9]*$/\1/p' step.out | head -n 1)
    outcome=$(cat step.out)
    [ "$outcome" = "$(printf '%s' "$want_outcome" | sed "s/PID/$pid/")" ] ||
        fail "$label: outcome \"$outcome\", expected \"$want_outcome\""
    [ "$(cat step-work/* 2>/dev/null)" = "$want_failures" ] || fail "$label: failure files: $(cat step-work/*)"
    [ ! -s step.err ] || [ "$want_status" -eq 2 ] || fail "$label: standard error: $(cat step.err)"
}
step_row "the step: a record measured" 0 m "" "$$" step/good
(cd step/good && reports amplitudes.txt) || fail "the step: no report"
step_row "the step: a record that fails" 0 "f failed.PID.0" "$(failure step/bad)" "$$" step/bad
(cd step && reports amplitudes.txt) || fail "the step: a report after a failure"
rm step/good/amplitudes.txt
step_row "the step: its batch gone" 0 "" "" "$gone" step/good
[ ! -e step/good/amplitudes.txt ] || fail "the step ran without its batch"
broken step/bad 10
record step/good2 11
step_row "the step: three records, one failing" 0 "m${nl}f failed.PID.0${nl}m" "$(failure step/bad)" \
    "$$" step/good step/bad step/good2
(cd step && reports amplitudes.txt) || fail "the step: the three records' reports"
step_row "the step: no folder" 2 "" "" "$$" ""
[ "$(head -n 1 step.err)" = "usage: measure-record -p PROGRAM -o NAME -t TOKEN -w WORK -b BATCH FOLDER..." ] ||
    fail "the step's usage: $(cat step.err)"

# On a terminal, a progress line as well, erased before the summary, also
# when the run is stopped.
# The program's path reaches script's shell in the environment, as a word
# that no byte of it can break.
# shellcheck disable=SC2016
BATCH=$batch script -qec 'exec "$BATCH" -j 8 many' /dev/null >typescript || :
grep -q "beat-amplitude-batch: [0-9]* of 61 records done" typescript ||
    fail "no progress line on a terminal:$nl$(cat typescript)"
cat >stop-on-terminal <<'EOF'
"$1" -j 3 slow &
until [ "$(wc -l <slow.pids)" -eq 3 ]; do sleep 0.1; done
kill -TERM $!
wait $!
EOF
: >slow.pids
STUB_SECONDS=60 STUB_PIDS=$work/slow.pids timeout 30 \
    script -qec "sh stop-on-terminal beside-slow/beat-amplitude-batch" /dev/null >typescript || :
grep -qF "$(printf '\r\033[K')beat-amplitude-batch: 0 of 3 records measured, 0 failed, 3 not run" typescript ||
    fail "the progress line was not erased when the run stopped:$nl$(cat -v typescript)"
# A database's folder (it holds RECORDS) with a 100.qrs imported among its
# files is no record: a line says so, and the record beside it is measured.
record db-top/mitdb 12
echo 100 >db-top/mitdb/RECORDS
record db-top/r 13
{
    echo "beat-amplitude-batch: db-top/mitdb: a database's folder (it holds RECORDS), not a record's: measure its records with -O OUT"
    echo "beat-amplitude-batch: 1 of 1 record measured, 0 failed"
} >db-top.err
db_top_reports() { [ ! -e db-top/mitdb/amplitudes.txt ] && [ -s db-top/r/amplitudes.txt ]; }
row "a database's folder" 1 none db-top.err db_top_reports "$batch" db-top
echo "beat-amplitude-batch passed every row"
