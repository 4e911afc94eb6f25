# shellcheck shell=sh
# Sourced by the shell tests. `reason ENAME`: the system's reason for the
# error ENAME as strerror gives it, and so as the programs and the tools
# they run print it (under LC_ALL=C).
reason() {
    python3 -c 'import errno, os, sys; print(os.strerror(getattr(errno, sys.argv[1])))' "$1"
}
