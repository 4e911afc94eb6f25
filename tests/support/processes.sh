# shellcheck shell=sh
# Sourced by the shell tests. `alive PID...`: whether any of the processes
# still runs; a zombie, ended and waiting for its parent to reap it, does
# not.
alive() {
    for pid; do
        case $(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) in '' | Z*) ;; *) return 0 ;; esac
    done
    return 1
}
