# shellcheck shell=sh
# The failure lines of one record of beat-amplitude-batch, for its steps
# (measure-record, archive-record), which read this file with `.`. They set
# work to the batch's work folder first. Installed in libexec/beat-amplitude/.

program_name=beat-amplitude-batch
nl='
'

# ended TOOL STATUS: the message for TOOL, which failed with STATUS without
# a word of its own.
ended() {
    if [ "$2" -gt 128 ] && signal=$(kill -l "$2" 2>/dev/null); then
        printf '%s killed by signal %s' "$1" "$signal"
    else
        printf '%s exited with status %s' "$1" "$2"
    fi
}

# shellcheck disable=SC2154 # work is the step's
# failed NAME MESSAGE: the record's failure lines, one for each line of
# MESSAGE, each after NAME (its control bytes shown as '?'), into a file of
# the work folder that the counter is told of (the counter is the one writer
# of the run's messages, so that no length can mix them); where the folder
# takes no file, the lines go to standard error in one write. Ends the step.
failed() {
    shown=$1
    case $shown in *[[:cntrl:]]*) shown=$(printf '%s' "$shown" | LC_ALL=C tr '[:cntrl:]' '?') ;; esac
    lines=
    rest=$2
    while :; do
        line=${rest%%"$nl"*}
        lines="$lines$program_name: $shown: $line$nl"
        [ "$line" != "$rest" ] || break
        rest=${rest#*"$nl"}
    done
    # A file of an earlier record of this pid may still wait for the counter.
    n=0
    while [ -e "$work/failed.$$.$n" ]; do
        n=$((n + 1))
    done
    if { printf '%s' "$lines" >"$work/failed.$$.$n"; } 2>/dev/null; then
        echo "f failed.$$.$n"
    else
        printf '%s' "$lines" >&2
        echo f
    fi
    exit 0
}
