#!/bin/sh
# A Slurm array job over many records: task I of an array of N tasks
# measures lines I+1, I+1+N, I+1+2N ... of LIST, a file of record folders
# (with -O OUT, of MIT and EDF+/BDF+ records, measured into the tree OUT),
# one per line, with beat-amplitude-batch, and gathers its failures into
# FOLDER/failed-JOB_TASK.txt. See beat-amplitude-batch(1).
#
#   sbatch --array=0-999%50 [--cpus-per-task=C] beat-amplitude.sbatch [-o NAME] [-f FOLDER]
#       [-O OUT [--all] [IMPORT_OPTION]...] LIST
#SBATCH --job-name=beat-amplitude
set -eu

program_name=beat-amplitude.sbatch
usage="usage: sbatch --array=FIRST-LAST[%MAX] $program_name
           [-o NAME] [-f FOLDER] [-O OUT [--all] [IMPORT_OPTION]...] LIST
Measures the record folders listed in LIST, one per line, spread over the
tasks of the array; each task runs CPUS_PER_TASK records at a time.
  -o NAME    the report's file name (default: amplitudes.txt)
  -f FOLDER  where each task's failures go, as failed-JOB_TASK.txt
             (default: the folder the job was submitted from)
  -O OUT     LIST names MIT and EDF+/BDF+ records, measured into the tree OUT
             as beat-amplitude-batch -O does; OUT, --all (every beat) and the
             IMPORT_OPTIONs that follow it (-c SIGNAL, -a ANNOTATOR,
             -b TEXT[=LABEL], --resample, --detect) go to beat-amplitude-batch as they are
  -h, --help  show this help and exit"

# The rules for showing names and usage errors come with
# beat-amplitude-batch's helpers, in its libexec/beat-amplitude/ (or beside
# it in the build folder). Without them, a name that holds a control byte is
# left out, and a usage error is its line alone.
usage_error() {
    printf '%s: %s\n' "$program_name" "$1" >&2
    exit 2
}
shown() {
    case $1 in
    *[[:cntrl:]]*) printf '(a name with control bytes)' ;;
    *) printf '%s' "$1" ;;
    esac
}
batch=$(command -v beat-amplitude-batch) || batch=
case $batch in
*/*)
    for messages in "${batch%/*}/../libexec/beat-amplitude" "${batch%/*}"; do
        if [ -f "$messages/messages.sh" ]; then
            # shellcheck source=messages.sh
            . "$messages/messages.sh"
            break
        fi
    done
    ;;
esac

name=amplitudes.txt
folder=.
word=
while :; do
    # -O and all that follows it but LIST are beat-amplitude-batch's, which
    # checks them.
    eval "word=\${$OPTIND-}"
    case $word in
    -O) break ;;
    --help) option=h ;;
    --?*) usage_error "unknown option $(shown "${word%%=*}")" ;;
    *) getopts :o:f:h option || break ;;
    esac
    case $option in
    o) name=$OPTARG ;;
    f) folder=$OPTARG ;;
    h)
        printf '%s\n' "$usage"
        exit 0
        ;;
    :) usage_error "option -$OPTARG needs a value" ;;
    *) usage_error "unknown option -$OPTARG" ;;
    esac
done
shift $((OPTIND - 1))
if [ "${1-}" = -O ]; then
    # All but the last argument, LIST, stay for beat-amplitude-batch.
    [ $# -ge 3 ] || usage_error "-O OUT and a LIST expected"
    eval "list=\${$#}"
    count=$#
    i=0
    for word; do
        i=$((i + 1))
        [ "$i" -eq "$count" ] || set -- "$@" "$word"
    done
    shift "$count"
else
    [ $# -eq 1 ] || usage_error "one LIST expected"
    list=$1
    shift
fi
[ -e "$list" ] || usage_error "$(shown "$list"): No such file or directory"
[ ! -d "$list" ] || usage_error "$(shown "$list"): Is a directory"
[ -e "$folder" ] || usage_error "$(shown "$folder"): No such file or directory"
[ -d "$folder" ] || usage_error "$(shown "$folder"): Not a directory"
# NAME is left to beat-amplitude-batch, whose usage error then ends the task.
[ -n "${SLURM_ARRAY_TASK_ID-}" ] || usage_error "not a task of an array job"
if [ ! -r "$list" ]; then
    printf '%s: %s: Permission denied\n' "$program_name" "$(shown "$list")" >&2
    exit 1
fi
# rm, sed and tail would read a folder starting with '-' as an option.
case $folder in -*) folder=./$folder ;; esac
# shellcheck disable=SC2153 # set by Slurm, as the task id is
first=$SLURM_ARRAY_TASK_MIN
tasks=$SLURM_ARRAY_TASK_COUNT
# Only a plain range gives every line of LIST to one task.
[ "$tasks" -eq $((SLURM_ARRAY_TASK_MAX - first + 1)) ] ||
    usage_error "--array must be one range of task ids, such as 0-999"

# The task's place in the array, from 0 whatever the first task id.
task=$((SLURM_ARRAY_TASK_ID - first))
# LIST is read from standard input, since awk takes a LIST named like a=b
# for an assignment; a last line without a line break counts.
lines=$(awk 'END { print NR }' <"$list")
if [ "$lines" -eq 0 ]; then
    printf '%s: no line of %s for this task: the list is empty\n' "$program_name" "$(shown "$list")" >&2
    exit 0
elif [ "$task" -ge "$lines" ]; then
    printf '%s: no line of %s for this task: the array has %d tasks, the list %d lines (size the array from the list: --array=0-%d)\n' \
        "$program_name" "$(shown "$list")" "$tasks" "$lines" $((lines - 1)) >&2
    exit 0
fi
# mine: this task's lines of LIST.
mine() {
    awk -v task="$task" -v tasks="$tasks" '(NR - 1) % tasks == task' <"$list"
}

failures=$folder/failed-${SLURM_ARRAY_JOB_ID}_$SLURM_ARRAY_TASK_ID.txt
# The failures go to a partial file as they come, so that a task stopped by
# its time limit still shows them. (A redirection error on true, unlike one
# on the special built-in :, does not end the script.)
if ! true 2>/dev/null >"$failures.part"; then
    printf '%s: %s: cannot write the failures\n' "$program_name" "$(shown "$failures.part")" >&2
    exit 1
fi
# not_run REASON: the task's lines, each with REASON, as its failures, when
# beat-amplitude-batch could not run them at all.
not_run() {
    mine | while IFS= read -r dir || [ -n "$dir" ]; do
        [ -n "$dir" ] || continue
        printf '%s: %s: not run: %s\n' "$program_name" "$(shown "$dir")" "$1"
    done >"$failures"
    rm -f "$failures.part"
}
if [ -z "$batch" ]; then
    not_run "beat-amplitude-batch: not found on PATH"
    printf '%s: beat-amplitude-batch: not found on PATH\n' "$program_name" >&2
    exit 1
fi
status=0
# The whole list, of which the batch measures this task's lines: with -O,
# each task weighs every line, so that two records bound for one folder are
# found whichever tasks their lines fall to, and the same one owns it. (In a
# pipe, the shell's note of a batch killed by a signal goes to the task's
# output, not among its failures.)
cat -- "$list" | beat-amplitude-batch -j "${SLURM_CPUS_PER_TASK:-1}" -o "$name" "$@" -s "$task/$tasks" -l - \
    2>"$failures.part" || status=$?
# The summary, the last line, says that the records ran.
summary=$(tail -n 1 "$failures.part")
case $summary in
"beat-amplitude-batch: "[0-9]*" of "[0-9]*" measured, "[0-9]*" failed"*)
    # All but the summary are failures.
    sed '$d' "$failures.part" >"$failures"
    printf '%s\n' "$summary" >&2
    [ -s "$failures" ] || rm -f "$failures"
    rm -f "$failures.part"
    ;;
*)
    cat "$failures.part" >&2
    # Stopped by a signal, as by its time limit, the task leaves its
    # failures so far in the partial file.
    [ "$status" -le 128 ] || exit "$status"
    reason=$(head -n 1 "$failures.part")
    not_run "${reason:-beat-amplitude-batch exited with status $status}"
    [ "$status" -ne 0 ] || status=1
    ;;
esac
exit "$status"
