#!/bin/sh
# The Slurm array job's tasks, first outside any cluster (the job's script
# with a task's environment): an array whose ids start above 0, tasks with
# no line of the list, tasks that cannot run their lines. Then, on a
# single-node cluster that it starts itself (munged with its own key,
# slurmctld and slurmd with a generated slurm.conf, all on private ports with
# their files in a short private folder under /tmp, the node named
# localhost): over a tree of 50 records, two of them broken, one of those
# with the report of an earlier run, it checks every report against
# beat-amplitude run directly and the failure files against the broken
# records, runs the failed records again, measures an archive submitted by
# beat-amplitude-submit, then stops every daemon it
# started, by pid. The cluster is skipped (77), saying why, without root,
# Slurm or munge, a cgroup file system that slurmd takes, or a second
# processor; the test leaves its folder under /tmp behind in no case.
#   slurm_test.sh BUILD_DIR SBATCH_SCRIPT
set -eu
# shellcheck source=tests/support/reason.sh
. "$(dirname "$0")/support/reason.sh"
# shellcheck source=tests/support/processes.sh
. "$(dirname "$0")/support/processes.sh"
build=$(cd "$1" && pwd)
sbatch_script=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
PATH=$build:$PATH
export PATH

skip() {
    echo "skipped: $1" >&2
    exit 77
}
fail() {
    printf '%s\n' "$1" >&2
    exit 1
}
nl='
'

# Under /tmp, not below the build folder nor TMPDIR: a socket path holds at
# most 108 bytes, and either may lie deep.
work=$(mktemp -d /tmp/slurm.XXXXXX)
# munged wants every folder above its socket open to all; --force below
# lets it start where a folder further up is not (a build in a private home folder).
chmod 0755 "$work"
pids=
# The daemons run in the foreground as children of this script, which stops
# them by pid and waits for them; one that ignores TERM for 10 s is killed.
stop_daemons() {
    [ -n "$pids" ] || return 0
    # shellcheck disable=SC2086 # a list of pids
    kill $pids 2>/dev/null || :
    (
        for _ in $(seq 100); do sleep 0.1; done
        # shellcheck disable=SC2086 # a list of pids
        kill -KILL $pids 2>/dev/null
    ) &
    watchdog=$!
    for pid in $pids; do
        wait "$pid" 2>/dev/null || :
    done
    kill "$watchdog" 2>/dev/null || :
    pids=
}
# The step daemons that slurmd started for this cluster, by the slurm.conf
# in their environment: slurmd does not wait for them.
step_daemons() {
    for environ in /proc/[0-9]*/environ; do
        pid=${environ#/proc/}
        pid=${pid%/environ}
        [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = slurmstepd ] &&
            tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "SLURM_CONF=$conf" &&
            echo "$pid"
    done
}
logs() {
    for log in "$work"/*.log; do
        [ -e "$log" ] || continue
        printf '== %s\n' "$log" >&2
        tail -n 20 "$log" >&2
    done
}
finish() {
    status=$?
    # A job still running when a check failed or a signal came goes first,
    # with the sbatch that waits for it, and the daemons stop once the queue
    # is empty (or 10 s later).
    [ -z "${submitted-}" ] || kill "$submitted" 2>/dev/null || :
    if [ -n "$pids" ] && [ -n "${SLURM_CONF-}" ]; then
        timeout 2 scancel --quiet --user=root 2>/dev/null || :
        tries=0
        while [ -n "$(timeout 2 squeue -h 2>/dev/null)" ] && [ "$tries" -lt 100 ]; do
            tries=$((tries + 1))
            sleep 0.1
        done
    fi
    stop_daemons
    [ -z "${conf-}" ] || step_daemons | xargs -r kill -KILL 2>/dev/null || :
    # The archive's small TMPDIR, once nothing runs in it.
    [ -z "${mounted-}" ] || umount "$mounted" || :
    [ "$status" -eq 0 ] || [ "$status" -eq 77 ] || logs
    rm -rf "$work"
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# submit COMMAND...: COMMAND (sbatch --wait, or beat-amplitude-submit with
# it), its exit status that of the job; in the background, so that INT and
# TERM reach this script's traps. A job not done in 120 s fails the test.
submit() {
    timeout 120 "$@" &
    submitted=$!
    status=0
    wait "$submitted" || status=$?
    [ "$status" -ne 124 ] || fail "the job did not end within 120 s"
    return "$status"
}

# Waits up to 30 s for a file or a condition.
wait_for() {
    tries=0
    until eval "$1"; do
        tries=$((tries + 1))
        [ "$tries" -lt 300 ] || fail "timed out waiting for: $2"
        sleep 0.1
    done
}

# task ID FIRST LAST ARG...: the job's script as task ID of the array
# FIRST-LAST of job 1 runs it, outside any cluster.
task() {
    id=$1 first_id=$2 last_id=$3
    shift 3
    env SLURM_ARRAY_JOB_ID=1 SLURM_ARRAY_TASK_ID="$id" SLURM_ARRAY_TASK_MIN="$first_id" \
        SLURM_ARRAY_TASK_MAX="$last_id" SLURM_ARRAY_TASK_COUNT=$((last_id - first_id + 1)) \
        sh "$sbatch_script" "$@"
}
# task_row LABEL STATUS STDERR ID FIRST LAST: task ID of the array
# FIRST-LAST over four.list, with its failures in failures/; its exit status
# and standard error, compared whole.
task_row() {
    label=$1 want_status=$2 want_err=$3
    shift 3
    status=0
    task "$@" -f failures four.list 2>task.err || status=$?
    [ "$status" -eq "$want_status" ] || fail "$label: exit status $status: $(cat task.err)"
    [ "$(cat task.err)" = "$want_err" ] || fail "$label: standard error: $(cat task.err)"
}
# failures_are TEXT: the failure files, each with its lines, are TEXT.
failures_are() {
    said=$(for file in failures/*; do
        if [ -e "$file" ]; then
            printf '%s\n' "${file#failures/}"
            cat "$file"
        fi
    done)
    [ "$said" = "$1" ] || fail "failure files:$nl$said${nl}expected:$nl$1"
}
mkdir "$work/tasks"
cd "$work/tasks"
make-record good 30
for i in 1 2 3; do
    mkdir -p "records/r$i"
    head -n $((i + 5)) good/100.qrs >"records/r$i/100.qrs"
    cp good/100_extracted.dat "records/r$i/"
done
mkdir failures
# Four lines, the last without a line break and naming no folder.
printf 'records/r1\nrecords/r2\nrecords/r3\nrecords/missing' >four.list
one="beat-amplitude-batch: 1 of 1 record measured, 0 failed"
# An array whose ids start at 1: each line goes to one task.
task_row "task 1 of 1-4" 0 "$one" 1 1 4
task_row "task 2 of 1-4" 0 "$one" 2 1 4
task_row "task 3 of 1-4" 0 "$one" 3 1 4
task_row "task 4 of 1-4" 1 "beat-amplitude-batch: 0 of 1 record measured, 1 failed" 4 1 4
for i in 1 2 3; do
    (cd "records/r$i" && beat-amplitude) | cmp -s - "records/r$i/amplitudes.txt" ||
        fail "the array 1-4 left records/r$i with a wrong or no report"
done
failures_are "failed-1_4.txt
beat-amplitude-batch: records/missing: cannot enter the folder: $(reason ENOENT)"
rm failures/*
# An array larger than the list: its idle tasks say so, once.
idle="beat-amplitude.sbatch: no line of four.list for this task: the array has 6 tasks, the list 4 lines (size the array from the list: --array=0-3)"
task_row "idle task 4 of 0-5" 0 "$idle" 4 0 5
task_row "idle task 5 of 0-5" 0 "$idle" 5 0 5
: >empty.list
said=$(task 0 0 1 -f failures empty.list 2>&1) ||
    fail "a task over an empty list failed: $said"
[ "$said" = "beat-amplitude.sbatch: no line of empty.list for this task: the list is empty" ] ||
    fail "a task over an empty list said: $said"
failures_are ""
# Tasks that cannot run their lines give each, with the reason, as a
# failure: beat-amplitude-batch not on PATH, a TMPDIR that does not exist.
PATH=/usr/bin:/bin task_row "beat-amplitude-batch not on PATH" 1 \
    "beat-amplitude.sbatch: beat-amplitude-batch: not found on PATH" 0 0 1
failures_are "failed-1_0.txt
beat-amplitude.sbatch: records/r1: not run: beat-amplitude-batch: not found on PATH
beat-amplitude.sbatch: records/r3: not run: beat-amplitude-batch: not found on PATH"
rm failures/*
no_tmp=$(TMPDIR=$work/tasks/nosuch beat-amplitude-batch -l /dev/null 2>&1) && fail "a TMPDIR that does not exist served"
TMPDIR=$work/tasks/nosuch task_row "a TMPDIR that does not exist" 1 "$no_tmp" 1 0 1
failures_are "failed-1_1.txt
beat-amplitude.sbatch: records/r2: not run: $no_tmp
beat-amplitude.sbatch: records/missing: not run: $no_tmp"
cd "$work"

# The job's script as a task runs it, but outside the cluster and as nobody:
# a LIST it cannot read and a FOLDER it cannot write in fail the task, each
# with one line; a bad LIST, FOLDER or NAME is the job's usage error.
task_as_nobody() {
    env SLURM_ARRAY_JOB_ID=1 SLURM_ARRAY_TASK_ID=0 SLURM_ARRAY_TASK_MIN=0 \
        SLURM_ARRAY_TASK_MAX=0 SLURM_ARRAY_TASK_COUNT=1 \
        setpriv --reuid=65534 --regid=65534 --clear-groups sh "$sbatch_script" "$@"
}
# failing_task STATUS LINE ARG...: the task fails with STATUS, and its
# first line is LINE, or "beat-amplitude.sbatch: LINE" where LINE does not
# name its program; a usage error (STATUS 2) says that and the line that
# points to the help of the program named, and no more.
failing_task() {
    want_status=$1
    case $2 in
    beat-amplitude-batch:*) want=$2 tool=beat-amplitude-batch ;;
    *) want="beat-amplitude.sbatch: $2" tool=beat-amplitude.sbatch ;;
    esac
    shift 2
    status=0
    said=$(task_as_nobody "$@" 2>&1) || status=$?
    got=${said%%"$nl"*}
    [ "$want_status" -ne 2 ] || {
        want="$want${nl}Try '$tool --help' for more information."
        got=$said
    }
    if [ "$status" -ne "$want_status" ] || [ "$got" != "$want" ]; then
        fail "the task over $*: status $status, said: $said"
    fi
}
if setpriv --reuid=65534 --regid=65534 --clear-groups test -r "$sbatch_script" -a -x "$work"; then
    echo records/r1 >"$work/secret.list"
    chmod 0600 "$work/secret.list"
    cp "$work/secret.list" "$work/open.list"
    chmod 0644 "$work/open.list"
    mkdir -m 1777 "$work/open"
    mkdir -m 0755 "$work/closed"
    failing_task 1 "$work/secret.list: $(reason EACCES)" -f "$work/open" "$work/secret.list"
    failing_task 1 "$work/closed/failed-1_0.txt.part: cannot write the failures" \
        -f "$work/closed" "$work/open.list"
    failing_task 2 "$work/closed: $(reason EISDIR)" -f "$work/open" "$work/closed"
    failing_task 2 "$work/open.list: $(reason ENOTDIR)" -f "$work/open.list" "$work/open.list"
    failing_task 2 "beat-amplitude-batch: -o a/b: NAME must be a file name other than the inputs'" \
        -o a/b -f "$work/open" "$work/open.list"
else
    echo "skipped the tasks as nobody: the work folder is closed to nobody" >&2
fi

[ "$(id -u)" -eq 0 ] || skip "the cluster's daemons must run as root"
for tool in munged mungekey slurmctld slurmd sbatch sinfo scontrol; do
    PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null ||
        skip "$tool not found (Debian: slurm-wlm munge)"
done
PATH=$PATH:/usr/sbin
# Where slurmd cannot start, as Slurm 22.05 finds its cgroup version: a
# cgroup2 file system at /sys/fs/cgroup, or a tmpfs of version 1 hierarchies
# without one of version 2 in their systemd place (Slurm refuses that hybrid).
case $(stat -f -c %T /sys/fs/cgroup 2>/dev/null) in
cgroup2fs) ;;
tmpfs)
    [ "$(stat -f -c %T /sys/fs/cgroup/systemd 2>/dev/null)" != cgroup2fs ] ||
        skip "the cgroup file systems are of both versions at once, which slurmd refuses"
    ;;
*) skip "no cgroup file system is mounted at /sys/fs/cgroup, which slurmd needs" ;;
esac
# The job's tasks each ask two processors of the one node.
[ "$(nproc)" -ge 2 ] || skip "one processor: the job's tasks ask two"

# munged with its own key and socket.
mkdir -m 0755 "$work/munge"
mungekey --create --keyfile="$work/munge/munge.key" --bits=1024 >/dev/null 2>&1 ||
    dd if=/dev/urandom of="$work/munge/munge.key" bs=128 count=1 2>/dev/null
chmod 0400 "$work/munge/munge.key"
socket=$work/munge/munge.socket
munged --foreground --socket="$socket" --key-file="$work/munge/munge.key" \
    --pid-file="$work/munge/munged.pid" --log-file="$work/munged.log" \
    --seed-file="$work/munge/munged.seed" --force 2>"$work/munged-stderr.log" &
pids="$pids $!"
wait_for '[ -S "$socket" ]' "munged's socket"

# Two free TCP ports, one for each daemon, below the kernel's range of
# ephemeral ports (32768 and up).
port_in_use() {
    hex=$(printf ':%04X ' "$1")
    grep -q "$hex" /proc/net/tcp /proc/net/tcp6 2>/dev/null
}
port=$((20000 + $$ % 6000 * 2))
while port_in_use "$port" || port_in_use $((port + 1)); do
    port=$((port + 2))
done

# A name that resolves wherever the test runs (a fresh container's host name
# may not).
host=localhost
cpus=$(nproc)
mkdir "$work/state" "$work/spool"
conf=$work/slurm.conf
cat >"$conf" <<EOF
ClusterName=batchtest
SlurmctldHost=$host
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/slurmctld.log
SlurmdLogFile=$work/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerType=sched/builtin
MpiDefault=none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
ReturnToService=2
SlurmdParameters=config_overrides
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=1000 State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
SLURM_CONF=$conf
export SLURM_CONF

slurmctld -D -i -f "$conf" 2>"$work/slurmctld-stderr.log" &
pids="$pids $!"
slurmd -D -N "$host" -f "$conf" 2>"$work/slurmd-stderr.log" &
pids="$pids $!"
# The cluster is up once slurmd has registered and the node is idle, which
# takes seconds; a daemon that ends, or a node not idle within 20 s, fails
# the test at once (and finish shows the daemons' last lines).
# (sinfo itself waits long for a controller it cannot reach.)
started=$(date +%s)
while :; do
    for pid in $pids; do
        alive "$pid" && continue
        # One more way a container keeps slurmd from its cgroups.
        said=$(grep -h -i -m 1 cgroup "$work/slurmd.log" "$work/slurmd-stderr.log" 2>/dev/null | head -n 1) || :
        [ -z "$said" ] || skip "slurmd cannot start here: $said"
        fail "a daemon of the cluster ended, pid $pid"
    done
    ! timeout 2 sinfo -h -n "$host" -o %t 2>/dev/null | grep -qx idle || break
    [ $(($(date +%s) - started)) -lt 20 ] ||
        fail "the cluster's node was not idle within 20 s: $(timeout 2 sinfo -h -o '%n %t' 2>&1)"
    sleep 0.1
done

# The records: 48 good ones, each with a beat list of its own length so that
# their reports differ, and two broken ones, one of which has the report of
# an earlier run; one folder name has spaces.
tree=$work/tree
mkdir -p "$tree/records"
mkdir "$work/good"
make-record "$work/good" 30
for i in $(seq 1 50); do
    case $i in
    7) dir="$tree/records/sub/a record 7" ;;
    *) dir=$tree/records/r$i ;;
    esac
    mkdir -p "$dir"
    head -n $((i + 5)) "$work/good/100.qrs" >"$dir/100.qrs"
    cp "$work/good/100_extracted.dat" "$dir/"
done
printf '1 N 0 0 99999\n' >"$tree/records/r13/100.qrs"
printf '1 N 0\n' >"$tree/records/r41/100.qrs"
echo "an earlier report" >"$tree/records/r41/amplitudes.txt"
for dir in r13 r41; do
    (cd "$tree/records/$dir" && ! beat-amplitude 2>&1 >/dev/null) |
        sed "s|^|beat-amplitude-batch: records/$dir: |"
done >"$work/expected-failures"
cd "$tree"
find records -name 100.qrs | sed 's|/100.qrs$||' | sort >records.list

# Seven tasks over 50 lines, at most four at a time, two records at a time in
# each; the job fails, since two of its tasks do.
mkdir failures
if submit sbatch --wait --quiet --array=0-6%4 --cpus-per-task=2 --output="$work/task-%a.log" \
    "$sbatch_script" -f failures records.list; then
    fail "sbatch --wait succeeded although two records are broken"
fi
while IFS= read -r dir; do
    case $dir in
    records/r13 | records/r41) [ ! -e "$dir/amplitudes.txt" ] || fail "$dir kept a report" ;;
    *)
        (cd "$dir" && beat-amplitude) | cmp -s - "$dir/amplitudes.txt" ||
            fail "$dir has a wrong or no report"
        ;;
    esac
done <records.list
[ -z "$(find records -name '*.part')" ] || fail "temporary files left: $(find records -name '*.part')"
# Task I of seven has lines I+1, I+8, ...: one failure file for each task
# with a broken record.
for dir in records/r13 records/r41; do
    line=$(grep -nx "$dir" records.list | cut -d: -f1)
    echo "$(((line - 1) % 7)).txt"
done | sort -u >"$work/expected-failure-files"
find failures -type f | sed 's|^failures/failed-[0-9]*_||' | sort >"$work/failure-files"
cmp -s "$work/expected-failure-files" "$work/failure-files" ||
    fail "failure files: $(ls failures)"
cat failures/* | sort >"$work/failures"
cmp -s "$work/expected-failures" "$work/failures" ||
    fail "failures differ: $(diff "$work/expected-failures" "$work/failures")"

# Mended, only the records without a report run again, in two tasks.
head -n 13 "$work/good/100.qrs" >records/r13/100.qrs
head -n 41 "$work/good/100.qrs" >records/r41/100.qrs
while IFS= read -r dir; do
    [ -e "$dir/amplitudes.txt" ] || printf '%s\n' "$dir"
done <records.list >again=1.list
[ "$(cat again=1.list)" = "records/r13
records/r41" ] || fail "again=1.list: $(cat again=1.list)"
rm failures/*
# A list named like an awk assignment.
submit sbatch --wait --quiet --array=0-1 --output="$work/again-%a.log" "$sbatch_script" -f failures again=1.list ||
    fail "the mended records failed again"
for dir in records/r13 records/r41; do
    (cd "$dir" && beat-amplitude) | cmp -s - "$dir/amplitudes.txt" || fail "$dir has a wrong report"
done
[ -z "$(ls failures)" ] || fail "failure files after a run without failures: $(ls failures)"

# An archive of two databases measured into a tree of reports, one folder
# per record, in four tasks, two at a time: each report and beat list those
# of import-then-measure, the failures the importer's own (as
# beat-amplitude-measure, which measures each record, writes them), no
# signal text anywhere, and, where a tmpfs can be mounted, a TMPDIR that
# holds two records' text but not all of it.
archive=$work/archive
mkdir -p "$archive/tmp" "$archive/failures" "$archive/ref"
cd "$archive"
make-archive --mixed mitdb
cp -R mitdb mitdb2
sed 's|^|mitdb/|' mitdb/RECORDS >records.list
sed 's|^|mitdb2/|' mitdb2/RECORDS >>records.list
: >sizes
while IFS= read -r record; do
    case $record in *.edf) path=$record folder=${record%.edf} ;; *) path=$record.hea folder=$record ;; esac
    if message=$(beat-amplitude-import --resample -o "ref/$folder" "$path" 2>&1); then
        (cd "ref/$folder" && beat-amplitude >amplitudes.txt && wc -c <100_extracted.dat >>"$archive/sizes" &&
            rm 100_extracted.dat)
        beat-amplitude-measure --resample -d "ref/$folder/description.txt" "$path" >/dev/null
    else
        printf 'beat-amplitude-batch: %s: beat-amplitude-measure:%s\n' "$path" "${message#beat-amplitude-import:}"
    fi
done <records.list | sort >expected-failures
[ "$(wc -l <expected-failures)" -eq 4 ] || fail "the archive's failures: $(cat expected-failures)"
if mount -t tmpfs -o size=1m tmpfs tmp 2>/dev/null; then
    mounted=$archive/tmp
    # Two records' text, the largest, and their beat lists, and the two
    # runs' own small files.
    largest=$(sort -n sizes | tail -n 1)
    room=$(((2 * (largest + 8192) + 2 * 65536 + 1023) / 1024))
    [ "$((room * 1024))" -lt "$(awk '{ all += $1 } END { print all }' sizes)" ] ||
        fail "the small TMPDIR, ${room} KiB, holds every record's text"
    mount -o remount,size="${room}k" tmp
else
    echo "skipped the small TMPDIR of the cluster's archive: no tmpfs could be mounted" >&2
fi
# Submitted by beat-amplitude-submit, which sizes the array from the list.
[ "$(wc -l <records.list)" -gt 4 ] || fail "the archive's list is too short for four tasks"
if TMPDIR=$archive/tmp submit beat-amplitude-submit -n 4 -m 2 -s --wait -s --quiet \
    -s --output="$work/archive-%a.log" -f failures -O reports --resample records.list; then
    fail "sbatch --wait succeeded although four records fail"
fi
diff -r ref reports >&2 || fail "the tree of reports differs from import-then-measure's"
cat failures/* | sort >failures.txt
cmp -s expected-failures failures.txt || fail "failures differ: $(diff expected-failures failures.txt)"
left=$(find "$archive" -name '*100_extracted.dat*' -o -name '*.part')
[ -z "$left$(ls -A tmp)" ] || fail "files left: $left $(ls -A tmp)"
# With --all, every beat: each folder as beat-amplitude-measure --all -q
# makes it.
if TMPDIR=$archive/tmp submit sbatch --wait --quiet --array=0-3%2 --output="$work/archive-all-%a.log" \
    "$sbatch_script" -f failures -O all --resample --all records.list; then
    fail "sbatch --wait succeeded although four records fail"
fi
for folder in mitdb/100 mitdb2/holter; do
    case $folder in *holter) path=$folder.edf ;; *) path=$folder.hea ;; esac
    beat-amplitude-measure --resample --all -q all.qrs "$path" >all.txt || fail "$path: --all failed"
    if ! cmp -s all.txt "all/$folder/amplitudes.txt" || ! cmp -s all.qrs "all/$folder/100.qrs"; then
        fail "all/$folder differs from beat-amplitude-measure --all"
    fi
done

# Cancelled while its records are measured: beside a copy of the batch, a
# beat-amplitude-measure that measures, notes the pids of its shell and of a
# sleep, and sleeps. Slurm's SIGTERM leaves no temporary file and no
# process.
mkdir slow
while IFS= read -r file; do
    cp "$build/$file" slow/
done <"$build/batch-files.txt"
ln -s "$build/beat-amplitude" slow/beat-amplitude
# The real one through a link beside the stub, so that no byte of the
# build folder's path goes into its text.
ln -s "$build/beat-amplitude-measure" slow/beat-amplitude-measure.real
cat >slow/beat-amplitude-measure <<'STUB'
#!/bin/sh
"$0.real" "$@" || exit
sleep 60 &
echo "$$ $!" >>"$STUB_PIDS"
wait $!
STUB
chmod +x slow/beat-amplitude-measure
: >slow.pids
job=$(PATH=$archive/slow:$PATH TMPDIR=$archive/tmp STUB_PIDS=$archive/slow.pids \
    sbatch --parsable --array=0-0 --cpus-per-task=2 --output="$work/cancelled-%a.log" \
    "$sbatch_script" -f failures -O cancelled records.list)
wait_for '[ "$(wc -l <slow.pids)" -eq 2 ]' "the slow records to start"
[ -z "$(find tmp -name '*100_extracted.dat*')" ] || fail "signal text in TMPDIR: $(find tmp)"
scancel "$job"
wait_for '[ -z "$(squeue -h 2>/dev/null)" ]' "the cancelled job to end"
while read -r shell_pid sleep_pid; do
    ! alive "$shell_pid" "$sleep_pid" || fail "a record still runs"
done <slow.pids
wait_for '[ -z "$(ls -A tmp)" ]' "the cancelled job's temporary files to go"
# (The task's failures so far stay in failed-JOB_TASK.txt.part.)
left=$(find "$archive" -name '*100_extracted.dat*' -o -path '*/cancelled/*.part')
[ -z "$left" ] || fail "files left: $left"
[ -z "$(find cancelled ! -type d 2>/dev/null)" ] || fail "a cancelled record left files: $(find cancelled)"

cd "$work"
stop_daemons
[ -z "$(pgrep -f -- "-f $conf")$(pgrep -f -- "--socket=$socket")$(step_daemons)" ] ||
    fail "a daemon is still running"
echo "the array job measured every record on a cluster of one node"
