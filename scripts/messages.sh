# shellcheck shell=sh
# The messages of the shipped scripts, which read this file with `.`: the
# one rule for showing a name, the usage error, the rule for a report's
# name, and the failure lines of one record of beat-amplitude-batch. The
# script sets program_name, and messages to the folder of this file and of
# shown.awk, first; the batch's steps set work to the batch's work folder
# too.
# Installed in libexec/beat-amplitude/.

nl='
'
cr=$(printf '\r')

# shown NAME: NAME as it goes into a one-line message, as the programs show
# names: each control byte as \ooo (see shown.awk). Only a name that holds
# one costs a process.
# shellcheck disable=SC2154 # messages is the reader's
shown() {
    case $1 in
    *[[:cntrl:]]*) printf '%s\n' "$1" | LC_ALL=C awk -v show_input=1 -f "$messages/shown.awk" ;;
    *) printf '%s' "$1" ;;
    esac
}

# usage_error MESSAGE: the end of a wrong command line, as GNU tools give
# it: MESSAGE's line and one that points to --help, on standard error, and
# status 2. The whole usage would scroll the error away.
# shellcheck disable=SC2154 # program_name is the reader's
usage_error() {
    printf "%s: %s\nTry '%s --help' for more information.\n" "$program_name" "$1" "$program_name" >&2
    exit 2
}

# report_name_error NAME: why NAME cannot name a report, or nothing. The
# report must neither replace an input nor land outside its folder, and its
# name goes into one-line messages. The Slurm array job leaves this rule to
# the batch.
report_name_error() {
    case $1 in
    '' | . | .. | */* | *[[:cntrl:]]* | 100.qrs | 100_extracted.dat)
        printf '%s\n' "-o $(shown "$1"): NAME must be a file name other than the inputs'"
        ;;
    esac
}

# crlf_hint NAME: a word on a carriage return at the end of NAME, which a
# list or a RECORDS file with CRLF line ends gives each of its names.
crlf_hint() {
    case $1 in
    *"$cr") printf ' (the name ends in a carriage return: has the list CRLF line ends?)' ;;
    esac
}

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
# MESSAGE, each after NAME (shown), into a file of the work folder that the
# counter is told of (the counter is the one writer of the run's messages,
# so that no length can mix them); where the folder takes no file, the
# lines go to standard error in one write. Ends the step.
failed() {
    name_shown=$(shown "$1")
    lines=
    rest=$2
    while :; do
        line=${rest%%"$nl"*}
        lines="$lines$program_name: $name_shown: $line$nl"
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
