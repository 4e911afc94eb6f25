# shellcheck shell=sh
# `runs PID`: whether process PID still runs. A killed process is a zombie
# until its parent reaps it, and kill -0 still reaches it; /proc tells the
# two apart where it is mounted. Read with `.` by the helpers of
# beat-amplitude-batch that outlive it or run without it (work-folder,
# measure-record, archive-record). Installed in libexec/beat-amplitude/.
runs() {
    if [ -r /proc/self/stat ]; then
        { read -r line <"/proc/$1/stat"; } 2>/dev/null || return 1
        # The state follows the command's name, which is in parentheses.
        line=${line##*) }
        [ "${line%% *}" != Z ]
    else
        kill -0 "$1" 2>/dev/null
    fi
}
