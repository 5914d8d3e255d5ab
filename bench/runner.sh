# The shared runner of the benchmark scripts (sourced, not run): it builds the program when
# it is missing, runs it headless on llvmpipe with LP_NUM_THREADS=2, each (repetition,
# benchmark) pair in a process of its own and the pairs in random order (so both sides of a
# comparison meet the same spells of load on a shared machine), fails the run when a case did
# not meet what it measures, counts instructions with callgrind, and notes the load average
# before and after. Every failure ends the script through it: one line naming the program or
# the case, status 1, the last results untouched. The scratch folder, which holds the
# programs' own scratch files too, is removed however the run ends (a failure, Ctrl-C,
# SIGTERM, timeout).
#
#   source bench/runner.sh
#   bench_args "$@"                                  the command line: sets $build
#   bench_count VARIABLE...                          the script's counts, checked
#   bench_flag VARIABLE...                           the script's flags, checked
#   bench_decimal VARIABLE...                        the script's decimal numbers, checked
#   bench_prepare NAME BUILD_DIR [EXTRA_TARGET...]   sets $bench (the program) and $work
#   bench_names [SUFFIX]                             the benchmark names, SUFFIX (such as
#                                                    /real_time) taken off
#   bench_timed REPETITIONS NAMES PREFIX FILTER_END  $work/PREFIX.N.json, one a run; sets
#                                                    $load_before and $load_after
#   bench_counts FLAG                                its counts wanted (FLAG, NAME_NO_CALLGRIND,
#                                                    unset) and valgrind there, checked
#   bench_instructions ENV_VAR FRAMES NAME [VALGRIND_OPTION...]   instructions of a run
#   bench_counted WHAT STATUS RESULTS                a run under the counter, judged
#   bench_wait PID...                                the counts run in the background, checked

# Every script takes one argument, its Release build folder (default build/release). Checked
# before anything is built: -h or --help prints the script's opening comment and ends it; an
# option it does not know, a second folder or an empty one ('' built in the default folder)
# is one line on standard error and status 2.
# A word starting with "-" is an option, after "--" too (cmake would take it for one of its
# own): a folder of such a name is given as ./-NAME.
bench_args() {
    local script=bench/${0##*/} arg folders=()
    source scripts/jobs.sh
    if wants_help "$@"; then
        print_help "$script"
        exit 0
    fi
    for arg in "$@"; do
        case $arg in
            --) ;;
            -*) usage_error "$script" "unknown option \"$arg\"; it takes a build folder only ($script --help)" ;;
            '') usage_error "$script" "the build folder is empty (\"\"); name one, or none for build/release ($script --help)" ;;
            *) folders+=("$arg") ;;
        esac
    done
    [ ${#folders[@]} -le 1 ] ||
        usage_error "$script" "one build folder only, not also \"${folders[1]}\" ($script --help)"
    build=${folders[0]:-build/release}
}

# A count, flag or number of the script's environment, checked after its arguments and before
# anything is built (scripts/jobs.sh): a count that is not a whole number from 1 ran nothing
# and wrote a file of headers over the last results; a flag is 1 or unset; a number is a
# decimal from 0. One line and status 2 otherwise, the last results untouched.
bench_count() {
    local variable
    for variable; do check_count "bench/${0##*/}" "$variable"; done
}

bench_flag() {
    local variable
    for variable; do check_flag "bench/${0##*/}" "$variable"; done
}

bench_decimal() {
    local variable
    for variable; do check_decimal "bench/${0##*/}" "$variable"; done
}

bench_prepare() {
    local name=$1
    build=$2
    shift 2
    # The script goes on under its supervisor from here: its checks, above, made nothing to
    # remove.
    [ -n "${BENCH_WORK:-}" ] || bench_supervise
    bench=$build/bench/bench_$name
    if [ ! -x "$bench" ]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGE_BUILD_TESTS=OFF
        cmake --build "$build" --target "bench_$name" "$@"
    fi
    # Without it every figure would be empty, and written over the last results all the same.
    [ -x "$bench" ] || { echo "bench/${0##*/}: no $bench after the build" >&2; exit 1; }
    bench_scratch
    unset DISPLAY WAYLAND_DISPLAY
    export LP_NUM_THREADS=2
}

# $work, the run's scratch folder, made by the supervisor (bench_supervise). The programs put
# their own scratch files under $TMPDIR, here $work/tmp: a program stopped by a signal never
# removes its own, so they go with $work.
bench_scratch() {
    work=$BENCH_WORK
    mkdir -p "$work/tmp"
    export TMPDIR=$work/tmp
}

# From bench_prepare on, every script runs under a supervisor, the process its caller started,
# which removes the scratch folder however the run ends. A signal that ends a shell while it
# runs an exit trap cuts the trap short: timeout(1) sends its SIGTERM to the script and then to
# the whole group, and the second one, landing in the clean-up, left the folder now and then.
# The supervisor only waits: it traps the signals (a trapped signal never ends it) and hands
# each on to the script's process group (its own, as a terminal's Ctrl-C reaches a whole job);
# once the script has ended, it notes them, ends what the run left running and removes the
# folder. Its status is the script's, or that of the first signal it was sent: a program
# interrupted may end with a status of its own (Python stopped as it starts says "Fatal
# Python error" and ends with 1), and the run was interrupted all the same. A signal before
# the script is started keeps it from starting; one while it starts is handed on once it has.
#
# What the run left is told by a mark every process of the run holds: the writing end of a
# pipe, opened before the script starts, that each process inherits. The supervisor holds the
# reading end alone, which reads as ended once the last writer has ended (a process that has
# ended, reaped or not, holds nothing), so nothing scans the system's processes. What is left is
# ended through the script's process group, which every process of the run stays in.
bench_supervise() {
    local status=0 both child= held ended signal= late= sig
    for sig in INT TERM HUP; do trap "bench_signalled $sig" "$sig"; done
    BENCH_WORK=$(mktemp -d)
    mkfifo "$BENCH_WORK/running"
    # Opened both ways first, so that neither end's own open waits for the other.
    exec {both}<>"$BENCH_WORK/running" {held}>"$BENCH_WORK/running" {ended}<"$BENCH_WORK/running" {both}>&-
    # A test names a signal in BENCH_START_SIGNAL to have it sent to the supervisor before the
    # script is started.
    [ -z "${BENCH_START_SIGNAL:-}" ] || kill -s "$BENCH_START_SIGNAL" $$ || true
    # A group of its own (job control on while it starts), where SIGINT is not ignored as in a
    # background job.
    set -m
    if [ -z "$signal" ]; then
        BENCH_WORK=$BENCH_WORK "$BASH" "$PWD/bench/${0##*/}" ${bench_given[@]+"${bench_given[@]}"} {ended}<&- &
        child=$!
    fi
    set +m
    exec {held}>&-
    [ -z "$signal" ] || [ -z "$child" ] || kill -s "$signal" -- "-$child" 2>/dev/null || true
    # A trapped signal ends the wait early: wait again until the script is gone.
    while [ -n "$child" ]; do
        status=0
        wait "$child" || status=$?
        kill -0 "$child" 2>/dev/null || break
    done
    for sig in INT TERM HUP; do trap "bench_late_signal $sig" "$sig"; done
    bench_end_run
    if [ -n "$signal" ]; then
        # Ended by the signal, as the caller's shell expects of an interrupted job; where the
        # caller left it ignored, by its status.
        trap - "$signal"
        kill -s "$signal" $$
        exit $((128 + $(kill -l "$signal")))
    fi
    exit "$status"
}

# The supervisor's trap while the script runs: the signal noted and handed on to the script's
# group, once there is one.
bench_signalled() {
    signal=${signal:-$1}
    [ -z "$child" ] || kill -s "$1" -- "-$child" 2>/dev/null || true
}

# The supervisor's trap in the clean-up: the signal noted (the run ends as interrupted) and
# the clean-up finished first, said once.
bench_late_signal() {
    signal=${signal:-$1}
    [ -n "$late" ] || echo "bench/${0##*/}: SIG$1 during the clean-up: the scratch folder is removed first" >&2
    late=1
}

# Ends what the run still has going, then removes its folder: a program the signal did not
# reach, a count in the background; so that nothing writes into the folder as it goes. A test
# names a signal in BENCH_CLEANUP_SIGNAL to have it sent to the supervisor here, where the
# second signal of timeout(1) can land. The wait is bounded: SIGTERM for five seconds, then
# SIGKILL, which ends every process of the group; what still holds the mark three seconds
# later left the group (setsid, a daemon), where no signal of the group reaches it: said, and
# the run failed, not waited for.
#
# The loop starts no program (a tenth of a second is waited for by read): a program the
# supervisor starts runs in its caller's process group, where timeout(1)'s second signal lands,
# and takes the signals the supervisor traps as they were before, not ignored (a killed sleep
# or rm left the folder). rm starts once the signals are ignored, which it inherits. A test
# names a file in BENCH_CLEANUP_ROUNDS to have the signal of each round written there, a line a
# round: the bound is then told by a count, not by the time it took.
bench_end_run() {
    local round=0 sig
    [ -z "${BENCH_CLEANUP_SIGNAL:-}" ] || kill -s "$BENCH_CLEANUP_SIGNAL" $$ || true
    until read -r -t 0 -u "$ended"; do
        if [ "$round" -ge 80 ]; then
            echo "bench/${0##*/}: a process of the run left its process group and still runs; not waited for" >&2
            [ "$status" != 0 ] || status=1
            break
        fi
        if [ "$round" -lt 50 ]; then sig=TERM; else sig=KILL; fi
        kill -s "$sig" -- "-$child" 2>/dev/null || true
        [ -z "${BENCH_CLEANUP_ROUNDS:-}" ] || echo "$sig" >> "$BENCH_CLEANUP_ROUNDS"
        round=$((round + 1))
        # Ends early once the mark reads as ended (or a signal comes).
        read -r -t 0.1 -u "$ended" || true
    done
    trap '' INT TERM HUP
    rm -rf "$BENCH_WORK"
}

# A program that failed: one line naming it and its status, and a failed run (the last
# results stay as they were).
bench_failed() {
    bench_fail_once "$1 failed (status $2)"
}

# The one way a run fails after its scratch folder is made: the line, then status 1. In a
# subshell (a command substitution, a count in the background) the exit ends that subshell
# only; the first to fail makes $work/failed (noclobber: made only if absent) and says why,
# and whoever then finds the run failed (bench_timed, bench_wait) ends it without a second
# line.
bench_fail_once() {
    local -
    set -C
    if { : > "$work/failed"; } 2> /dev/null; then echo "bench/${0##*/}: $1" >&2; fi
    exit 1
}

# Called in a command substitution, whose end does not end the script: a listing that fails
# is said here, and bench_timed, finding no names, ends the run without a second line.
bench_names() {
    local suffix=${1:-} listing status=0
    listing=$("$bench" --benchmark_list_tests 2>/dev/null) || status=$?
    [ "$status" = 0 ] || bench_failed "$bench --benchmark_list_tests" "$status"
    sed "s|/iterations.*||; s|${suffix}\$||" <<<"$listing" | awk '!seen[$0]++'
}

# What keeps a run's results from standing, in words that follow the case's name, in $unmet;
# nothing when they stand. A case that did not meet what it measures (the rows it is about not
# shown, its file not read) ends with an error, which Google Benchmark reports in the results,
# not in its status, and which would otherwise only drop the case's row from the figures.
bench_unmet() {
    python3 - "$1" > "$1.unmet" <<'PY'
import json, sys
def unmet(path):
    try:
        benchmarks = json.load(open(path))["benchmarks"]
    except (OSError, ValueError, KeyError) as e:
        return "wrote no results (%s)" % e.__class__.__name__
    for b in benchmarks:
        if b.get("error_occurred"):
            return "did not meet its case (%s)" % b.get("error_message", "no message")
    return "" if benchmarks else "ran no case"
print(unmet(sys.argv[1]))
PY
    unmet=
    read -r unmet < "$1.unmet" || true
}

# FILTER_END closes the filter after the name: "/" (the name has arguments) or "(/|$)". The
# report the program prints is JSON and dropped: Google Benchmark's console report writes its
# header (date, machine, load) on standard error, above the one line that says why a run
# failed; the program's own messages still go there.
bench_timed() {
    local repetitions=$1 names=$2 prefix=$3 filter_end=$4 runs i=0 name unmet
    # No names: the program could not list its benchmarks (said already), or listed none; the
    # summary would write a file of headers over the last results.
    [ -n "$names" ] || bench_fail_once "$bench lists no benchmark to run"
    load_before=$(cut -d' ' -f1 /proc/loadavg)
    runs=$(for r in $(seq "$repetitions"); do echo "$names"; done | shuf)
    for name in $runs; do
        i=$((i + 1))
        "$bench" --benchmark_filter="^${name}${filter_end}" --benchmark_out="$work/$prefix.$i.json" \
            --benchmark_out_format=json --benchmark_format=json > /dev/null || bench_failed "$bench on $name" $?
        bench_unmet "$work/$prefix.$i.json"
        [ -z "$unmet" ] || { echo "bench/${0##*/}: $bench on $name $unmet; no figures written" >&2; exit 1; }
        echo "$prefix $i: $name"
    done
    load_after=$(cut -d' ' -f1 /proc/loadavg)
}

# Instructions (all threads) of one benchmark run with ENV_VAR=FRAMES. Mesa's shader disk
# cache is off: otherwise whichever run compiled a shader first would pay for it, and under
# valgrind (another CPU model) the cache of the timed runs does not serve. The run is judged as
# a timed one (bench_counted), and one that counts nothing fails the run: its figure would
# stand for a frame never finished.
bench_instructions() {
    local variable=$1 frames=$2 name=$3 out status=0 count
    shift 3
    local -x MESA_SHADER_CACHE_DISABLE=true "$variable=$frames"
    out=$work/callgrind.${name//\//_}.$frames.$RANDOM
    # The braces keep bash's own "Segmentation fault" line off standard error: the one line
    # said is the runner's.
    { valgrind --tool=callgrind "$@" --callgrind-out-file="$out" "$bench" --benchmark_filter="^${name}(/|$)" \
        --benchmark_out="$out.json" --benchmark_out_format=json > /dev/null 2>&1; } 2> /dev/null || status=$?
    count=$(awk '/^(summary|totals):/ {print $2; exit}' "$out" 2> /dev/null || true)
    bench_counted "valgrind --tool=callgrind $bench on $name ($variable=$frames)" "$status" "$out.json"
    rm -f "$out"*
    [[ $count =~ ^[0-9]+$ ]] ||
        bench_fail_once "valgrind --tool=callgrind $bench on $name ($variable=$frames) counted no instructions"
    echo "$count"
}

# A run under the counter, judged as a timed run is: one that failed or crashed (callgrind
# still writes what it counted up to a crash), and one whose results (Google Benchmark's JSON
# file, RESULTS) say a case did not meet what it measures, or hold no case, fail the run
# through bench_fail_once, the line naming WHAT. A case's error (a check of its own that
# refuses under valgrind, say) leaves the program's status 0 and its loop unrun: its count
# would be the start-up's alone.
bench_counted() {
    local what=$1 status=$2 results=$3 unmet
    [ "$status" = 0 ] || bench_failed "$what" "$status"
    bench_unmet "$results"
    [ -z "$unmet" ] || bench_fail_once "$what $unmet"
}

# Waits for each count started in the background (its process id); one that failed ends the
# run, said once (by the count itself, or here for a failure of another kind). A bare `wait`
# drops the statuses, and with them a failed count's row, without a word.
bench_wait() {
    local pid status
    for pid; do
        status=0
        wait "$pid" || status=$?
        [ "$status" = 0 ] || bench_fail_once "a count in the background failed (status $status)"
    done
}

# bench_counts FLAG: called before anything is built by a script that counts instructions.
# FLAG (its NAME_NO_CALLGRIND) set to 1 is the user's choice to skip the counts; otherwise they
# are taken, and without valgrind to take them the script ends at once, one line and status
# 1, not a run whose goals the counts judge are left without a verdict.
bench_counts() {
    [ -n "${!1:-}" ] || command -v valgrind > /dev/null || {
        echo "bench/${0##*/}: valgrind is missing (scripts/setup installs it): the instruction counts cannot be taken; $1=1 skips them" >&2
        exit 1
    }
}

# The script's arguments, for its supervisor to start it with (bench_prepare).
bench_given=("$@")
