#!/bin/sh
# beat-amplitude-submit with a stand-in sbatch on PATH that notes its
# arguments: each mistake is one line and queues nothing; a good list is
# submitted as one array sized from it. And the shell tools' --help and
# --version.
#   submit_test.sh BUILD_DIR VERSION
set -eu
build=$(cd "$1" && pwd)
version=$2
LC_ALL=C
export LC_ALL
mkdir -p "$build/tests"
work=$(mktemp -d "$build/tests/submit.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# The checks' temporary files go here, and must be gone after each run.
mkdir tmp
TMPDIR=$work/tmp
export TMPDIR
fail() {
    printf '%s\n' "$1" >&2
    exit 1
}
nl='
'

mkdir bin
cat >bin/sbatch <<'SBATCH'
#!/bin/sh
printf '%s\n' "$@" >"$SBATCH_ARGS"
echo "Submitted batch job 7"
SBATCH
chmod +x bin/sbatch
PATH=$work/bin:$build:$PATH
export PATH
SBATCH_ARGS=$work/sbatch.args
export SBATCH_ARGS
submit=$build/beat-amplitude-submit
job=$build/beat-amplitude.sbatch

make-record good 30
for i in 1 2 3; do
    mkdir -p "records/r$i"
    cp good/100.qrs good/100_extracted.dat "records/r$i/"
done
printf 'records/r1\nrecords/r2\nrecords/r3\n' >ok.list
printf 'records/r1\nrecords/r2\nrecords/missing\n\nrecords/r4\n' >missing.list
printf 'records/r1\r\nrecords/r2\r\n' >crlf.list
mkdir -p mit
make-archive --mixed mit/db
sed 's|^|mit/db/|' mit/db/RECORDS >mit.list
mit_lines=$(wc -l <mit.list)
first_mit=$(head -n 1 mit.list)
printf 'mit/db/100\nmit/db/999\n' >mit-missing.list
: >empty.list
mkdir -p nofile/sub
printf 'nofile/sub\n' >nofile.list

# row LABEL STATUS STDERR ARG...: beat-amplitude-submit ARG... ends with
# STATUS and says STDERR, one line (a usage error's followed by the line
# that points to --help), and queues nothing.
row() {
    label=$1 want_status=$2 want_err=$3
    shift 3
    rm -f sbatch.args
    status=0
    "$submit" "$@" >out.txt 2>err.txt || status=$?
    [ "$status" -eq "$want_status" ] || fail "$label: exit status $status: $(cat err.txt)"
    want="beat-amplitude-submit: $want_err"
    [ "$want_status" -ne 2 ] || want="$want${nl}Try 'beat-amplitude-submit --help' for more information."
    [ "$(cat err.txt)" = "$want" ] || fail "$label: said: $(cat err.txt)"
    [ ! -s out.txt ] || fail "$label: wrote to standard output: $(cat out.txt)"
    [ ! -e sbatch.args ] || fail "$label: called sbatch"
    [ -z "$(ls -A tmp)" ] || fail "$label: left $(ls -A tmp)"
}
row "an unknown option of the batch" 2 "unknown option --resmaple" -O reports --resmaple mit.list
row "an unknown option of its own" 2 "unknown option -x" -x ok.list
row "a long option of its own" 2 "unknown option --frob" --frob=1 ok.list
row "an option without its value" 2 "option -j needs a value" -j
row "no LIST" 2 "no LIST given"
row "two LISTs" 2 "one LIST expected, after the options" ok.list mit.list
row "an option after LIST" 2 "one LIST expected, after the options" ok.list -j 2
row "-O without a LIST" 2 "-O OUT and a LIST expected" -O reports
row "JOBS 0" 2 "-j 0: JOBS must be a whole number from 1" -j 0 ok.list
row "TASKS not a number" 2 "-n x: TASKS must be a whole number from 1" -n x ok.list
row "the batch's rule for NAME" 2 "-o 100.qrs: NAME must be a file name other than the inputs'" \
    -o 100.qrs ok.list
row "the batch's rule for SIGNAL" 2 "-c : SIGNAL must be a number from 1 to 2147483647 or a signal's name" \
    -O reports -c '' mit.list
row "an import option without -O" 2 "--resample is for records imported into -O OUT, after it" --resample ok.list
row "a LIST that does not exist" 1 "nosuch.list: No such file or directory" nosuch.list
row "a LIST that is a folder" 1 "records: Is a directory" records
row "an empty LIST" 1 "empty.list: no line to submit" empty.list
row "a FOLDER that does not exist" 1 "-f nosuch: No such file or directory" -f nosuch ok.list
row "a FOLDER that is a file" 1 "-f ok.list: Not a directory" -f ok.list ok.list
row "an OUT that is a file" 1 "-O ok.list: Not a directory" -O ok.list mit.list
row "folders that cannot be entered" 1 \
    "missing.list:3: records/missing: cannot enter the folder: No such file or directory (and 1 more lines)" missing.list
row "a list with CRLF line ends" 1 \
    "crlf.list:1: records/r1\\015: cannot enter the folder: No such file or directory (the line ends in a carriage return: has the list CRLF line ends?) (and 1 more lines)" \
    crlf.list
row "MIT records without -O" 1 \
    "mit.list:1: $first_mit: an MIT record: measure such records with -O OUT (and $((mit_lines - 1)) more lines)" mit.list
printf 'records/r1\nmit/db\n' >ok-and-db.list
row "a database's folder without -O" 1 \
    "ok-and-db.list:2: mit/db: a database's folder (it holds RECORDS), not a record's: measure its records with -O OUT" \
    ok-and-db.list
mkdir -p hea-only
cp mit/db/100.hea hea-only/
printf 'hea-only\n' >hea-only.list
row "a folder of MIT records without -O" 1 \
    "hea-only.list:1: hea-only: holds records of the field's formats, not 100.qrs: measure such records with -O OUT" \
    hea-only.list
row "a folder without 100.qrs" 1 "nofile.list:1: nofile/sub: no 100.qrs in the folder" nofile.list
row "a record that does not exist" 1 "mit-missing.list:2: mit/db/999.hea: No such file or directory" \
    -O reports mit-missing.list
row "record folders with -O" 1 "ok.list:1: records/r1.hea: No such file or directory (and 2 more lines)" \
    -O reports ok.list
if PATH=$work/bin:/usr/bin:/bin command -v beat-amplitude-batch >/dev/null; then
    echo "skipped the row without beat-amplitude-batch: it is installed in /usr/bin" >&2
else
    PATH=$work/bin:/usr/bin:/bin row "no beat-amplitude-batch on PATH" 1 \
        "beat-amplitude-batch: not found on PATH, where the job's tasks look for it" ok.list
fi

# accepted ARGS STDOUT ARG...: beat-amplitude-submit ARG... calls sbatch with
# ARGS (one a line) and passes on its output.
accepted() {
    want_args=$1
    shift
    rm -f sbatch.args
    said=$("$submit" "$@" 2>&1) || fail "$*: refused: $said"
    [ "$said" = "Submitted batch job 7" ] || fail "$*: said: $said"
    [ "$(cat sbatch.args)" = "$want_args" ] || fail "$*: sbatch got:$nl$(cat sbatch.args)"
    [ -z "$(ls -A tmp)" ] || fail "$*: left $(ls -A tmp)"
}
accepted "--array=0-2$nl--cpus-per-task=1$nl$job$nl-o${nl}amplitudes.txt$nl-f$nl.${nl}ok.list" ok.list
accepted "--time=1:00$nl--array=0-1%2$nl--cpus-per-task=4$nl$job$nl-o${nl}r.txt$nl-f${nl}records${nl}ok.list" \
    -n 2 -m 2 -j 4 -s --time=1:00 -o r.txt -f records ok.list
accepted "--array=0-$((mit_lines - 1))$nl--cpus-per-task=1$nl$job$nl-o${nl}amplitudes.txt$nl-f$nl.$nl-O${nl}reports$nl--resample$nl-c${nl}1${nl}mit.list" \
    -O reports --resample -c 1 mit.list
[ ! -e reports ] || fail "the checks made OUT"

# The shell tools' --help and --version on standard output, and a full one
# is one line.
for tool in beat-amplitude-batch beat-amplitude-plot beat-amplitude-submit; do
    "$build/$tool" --help | grep -q "^usage: $tool" || fail "$tool --help shows no usage"
    said=$("$build/$tool" --version) || fail "$tool --version failed"
    [ "$said" = "$tool $version" ] || fail "$tool --version said: $said"
    for option in --help -h --version; do
        status=0
        "$build/$tool" "$option" >/dev/full 2>err.txt || status=$?
        if [ "$status" -ne 1 ] || [ "$(cat err.txt)" != "$tool: standard output: No space left on device" ]; then
            fail "$tool $option to a full device: status $status, said: $(cat err.txt)"
        fi
    done
done
# A wrong command line of each shell tool, the array job's too, is its line
# and one that points to --help, which the job takes as well; a job that
# finds neither the batch on PATH nor so its messages says the line alone.
for tool in beat-amplitude-batch beat-amplitude-plot beat-amplitude-submit beat-amplitude.sbatch; do
    status=0
    sh "$build/$tool" --resmaple x >out.txt 2>err.txt || status=$?
    want="$tool: unknown option --resmaple${nl}Try '$tool --help' for more information."
    if [ "$status" -ne 2 ] || [ "$(cat err.txt)" != "$want" ] || [ -s out.txt ]; then
        fail "$tool --resmaple: status $status, said: $(cat err.txt)"
    fi
done
sh "$job" --help | grep -q "^usage: sbatch --array" || fail "beat-amplitude.sbatch --help shows no usage"
if PATH=/usr/bin:/bin command -v beat-amplitude-batch >/dev/null; then
    echo "skipped the job's usage error without beat-amplitude-batch: it is installed in /usr/bin" >&2
else
    status=0
    PATH=/usr/bin:/bin sh "$job" -o x --resmaple x 2>err.txt || status=$?
    if [ "$status" -ne 2 ] || [ "$(cat err.txt)" != "beat-amplitude.sbatch: unknown option --resmaple" ]; then
        fail "beat-amplitude.sbatch --resmaple without the batch: status $status, said: $(cat err.txt)"
    fi
fi
echo "beat-amplitude-submit refused each mistake in one line and sized the array from the list"
