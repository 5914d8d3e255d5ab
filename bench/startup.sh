#!/usr/bin/env bash
# Runs the start-up benchmark and writes bench/results/startup.csv: process start to a
# finished first frame, the game (bin/kolva --headless --frames 1) against two bare EGL
# programs of the same surface, one that clears and one that also draws a textured quad
# (bench/startup.cpp says what each does).
#
#   bench/startup.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#   bench/startup.sh -h | --help        this text; nothing is built
#
#   STARTUP_REPETITIONS=n   processes per benchmark (default 7), in random order with the
#                           other's, each timing STARTUP_ITERATIONS starts
#   STARTUP_ITERATIONS=n    starts a process times (default 3)
#   STARTUP_NO_CALLGRIND=1  skip the instruction counts (the goal they judge then has no
#                           verdict)
#   STARTUP_COUNT_TOLERANCE=p   how far apart, in percent of the lower, the two counts of a
#                           program may be (default 0.5)
#   Checked before anything is built: a count (n) that is not a whole number from 1, a
#   number (p) that is not one from 0 or a flag set to other than 1 is one line and
#   status 2; the counts wanted and no valgrind to take them, one line and status 1.
#
# Beside the times, callgrind counts the instructions of a start of each, up to the first
# frame (the probe ends the process there), with Mesa's shader cache warm. The goal: the
# game's first frame within 1.7 times the textured quad's instructions (the floor a frame
# that shows a picture pays on llvmpipe: its draw code is compiled at the first draw). Its
# time is shown against 2 times the bare clearing program's, "unjudged": the ratio of two
# programs' times moves with the machine's load (the same start, 259.3 M instructions, read
# 1.75 x and 2.15 x the bare clear at one load).
#
# The shader cache is warmed by starts that end normally, never by the probe's: the probe
# ends the process at the first swap, before the driver's background queue has written the
# draw code it compiled, so a start after it may compile again (the game once counted 1.5
# times its warm figure so). A warm-up that ends with its display still up can leave an entry
# out the same way under load; every start after it compiles that draw again, so two counts
# agree on a figure too high (the textured quad once counted 223.9 M, not 162.4 M). So a
# figure stands only on a complete cache: after the starts it comes from, a further warm-up
# must leave the cache as the first warm-up left it. Each program's count has a profile and a
# cache of its own, warmed by one start under valgrind (whose processor model the cache's
# keys name), then is counted twice: two counts further apart than the tolerance, counts
# during which the cache gained an entry (a draw the warm-up left uncompiled), or a cache a
# further warm-up adds to, fail the script with a line and write no figures. The timed
# starts' cache is held to the same.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_count STARTUP_REPETITIONS STARTUP_ITERATIONS
bench_flag STARTUP_NO_CALLGRIND
bench_counts STARTUP_NO_CALLGRIND
bench_decimal STARTUP_COUNT_TOLERANCE
bench_prepare startup "$build" kolva assets first_frame_probe
export STARTUP_ITERATIONS=${STARTUP_ITERATIONS:-3}
# The timed starts' shader cache: this run's own, warmed by a start of each program that ends
# normally (the benchmark's own untimed first start ends at the probe's swap).
export MESA_SHADER_CACHE_DIR=$work/shader-cache
# The draw code a shader cache holds: the file of each entry, with its size (nothing when the
# driver made no cache folder).
cache_entries() { { find "$MESA_SHADER_CACHE_DIR" -type f ! -name index -printf '%P %s\n' 2>/dev/null || true; } | sort; }
# A warm-up start; one that fails shows what the program said to a user (its standard error,
# the last lines: a damaged pack's, say) above the line that names it. Its log, on standard
# output, is dropped.
warm_start() {
    local status=0
    KOLVA_HOME=$work/warm-home "$@" > /dev/null 2> "$work/warm.err" || status=$?
    [ "$status" = 0 ] || { tail -n 20 "$work/warm.err" >&2; bench_fail_once "the warm-up start ($*) failed (status $status)"; }
}
warm_all() {
    warm_start "$bench" --bare-frame
    warm_start "$bench" --bare-quad
    warm_start "$build/bin/kolva" --headless --frames 3
}
warm_all
warmed=$(cache_entries)
bench_timed "${STARTUP_REPETITIONS:-7}" "$(bench_names /manual_time)" run '(/|$)'
warm_all
if [ "$(cache_entries)" != "$warmed" ]; then
    echo "bench/startup.sh: the timed starts ran on a shader cache that the starts or a further warm-up added to; no figures written" >&2
    exit 1
fi

: > "$work/counted.txt"
if [ -z "${STARTUP_NO_CALLGRIND:-}" ]; then
    probe=$build/bench/libfirst_frame_probe.so
    tolerance=${STARTUP_COUNT_TOLERANCE:-0.5}
    # count_start KEY NAME WARM_START... -- COUNTED_START...: in a process of its own, writes
    # "NAME COUNT" to $work/count.KEY and a line on the two counts to $work/note.KEY, or fails
    # the run through the runner, with the reason it refuses the count.
    count_start() {
        local key=$1 name=$2 dir=$work/count-$1 warm=() pass counts=() count before after status
        shift 2
        while [ "$1" != -- ]; do warm+=("$1"); shift; done
        shift
        refuse() { bench_fail_once "$name: $*; no figures written"; }
        # warm_under_valgrind LOG: no tool, but valgrind's processor all the same.
        warm_under_valgrind() {
            status=0
            { valgrind --tool=none "${warm[@]}" > "$dir/$1" 2>&1; } 2>/dev/null || status=$?
            [ "$status" = 0 ] ||
                bench_failed "valgrind --tool=none ${warm[*]} (a warm-up of $name: $(tail -n 1 "$dir/$1"))" "$status"
        }
        mkdir -p "$dir"
        export KOLVA_HOME=$dir/home MESA_SHADER_CACHE_DIR=$dir/shader-cache
        warm_under_valgrind warm.log
        before=$(cache_entries)
        for pass in 1 2; do
            # A crash still leaves callgrind's count up to it: a start that did not end at the
            # probe's first frame, whatever it counted, fails the run. The braces keep bash's
            # own line on a crash off standard error.
            status=0
            { LD_PRELOAD="$probe" valgrind --tool=callgrind --callgrind-out-file="$dir/callgrind.$pass" "$@" \
                > "$dir/count.$pass.log" 2>&1; } 2>/dev/null || status=$?
            [ "$status" = 0 ] ||
                bench_failed "valgrind --tool=callgrind $* (counted start $pass of $name, to its first frame)" "$status"
            count=$(awk '/^(summary|totals):/ {print $2; exit}' "$dir/callgrind.$pass" 2>/dev/null || true)
            [[ $count =~ ^[0-9]+$ ]] || refuse "counted start $pass ($*) counted no instructions"
            counts+=("$count")
        done
        after=$(cache_entries)
        [ "$before" = "$after" ] ||
            refuse "the counted starts stored draw code in the shader cache: the warm-up left some uncompiled"
        # Complete: a further warm-up, ending as the first did, stores nothing either.
        warm_under_valgrind warm.2.log
        [ "$before" = "$(cache_entries)" ] ||
            refuse "a further warm-up stored draw code in the shader cache: the counts ran on a cache the first warm-up left short"
        python3 - "$name" "$tolerance" "${counts[@]}" > "$work/count.$key" 2> "$work/note.$key" <<'PY' ||
import sys
name, tolerance, first, second = sys.argv[1], float(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
apart = abs(first - second) * 100.0 / min(first, second)
note = "counted %d and %d instructions, %.3f %% apart (tolerance %g %%)" % (first, second, apart, tolerance)
if apart > tolerance:
    sys.exit(note + ": the two counts disagree")
print(name, (first + second) // 2)
print("startup: %s: %s" % (name, note), file=sys.stderr)
PY
            refuse "$(tail -n 1 "$work/note.$key")"
    }
    count_start bare Startup/Bare "$bench" --bare-frame -- "$bench" --bare-frame &
    counting=($!)
    count_start quad Startup/BareQuad "$bench" --bare-quad -- "$bench" --bare-quad &
    counting+=($!)
    # The game's warm-up draws a few frames and ends as the program does; its count, one.
    count_start game Startup/Game "$build/bin/kolva" --headless --frames 3 -- "$build/bin/kolva" --headless --frames 1 &
    counting+=($!)
    bench_wait "${counting[@]}"
    cat "$work/note.bare" "$work/note.quad" "$work/note.game"
    cat "$work/count.bare" "$work/count.quad" "$work/count.game" >> "$work/counted.txt"
fi

mkdir -p bench/results
python3 - "$work" bench/results/startup.csv "$load_before" "$load_after" <<'PY'
import os, statistics, sys
sys.path.insert(0, "bench")
from summary import load_runs, median_table, read_counts
work = sys.argv[1]
counted = read_counts(os.path.join(work, "counted.txt"))
runs, _ = load_runs(work, "run")
bare = [r["median_ms"] for r in runs.get("Startup/Bare", []) if "median_ms" in r]
# The bare programs have no goal of their own; the game's time is shown against twice the bare
# clear's median, unjudged.
goals = {"Startup/Bare": ("median_ms", None), "Startup/BareQuad": ("median_ms", None)}
if bare:
    goals["Startup/Game"] = ("median_ms", 2.0 * statistics.median(bare))

# The game's instructions to its first frame: at most 1.7 times the textured quad's.
INSTRUCTION_GOAL = 1.7

def extra(name, reps):
    count, base, quad = counted.get(name), counted.get("Startup/Bare"), counted.get("Startup/BareQuad")
    ratio = lambda b: "%.2f" % (count / b) if count and b else ""
    goal = verdict = ""
    if name == "Startup/Game" and quad:
        goal = int(INSTRUCTION_GOAL * quad)
        verdict = "" if count is None else ("met" if count <= goal else "missed")
    return ["" if count is None else count, ratio(base), ratio(quad), goal, verdict]

median_table(*sys.argv[1:5], goals, ["median_ms"], strip="/manual_time", goal_format="%.4g",
             extra_columns=["instructions_to_first_frame", "instructions_vs_bare", "instructions_vs_bare_quad",
                            "instructions_goal", "instructions_verdict"], extra=extra, unjudged=["Startup/Game"])
rows = {n.replace("/manual_time", ""): statistics.median([r["median_ms"] for r in reps])
        for n, reps in runs.items()}
if "Startup/Bare" in rows and "Startup/Game" in rows:
    print("game %.0f ms, bare %.0f ms: %.2f x (against 2 x, unjudged: it moves with the machine's load)" %
          (rows["Startup/Game"], rows["Startup/Bare"], rows["Startup/Game"] / rows["Startup/Bare"]))
if counted.get("Startup/Game") and counted.get("Startup/BareQuad"):
    print("game %d instructions, textured quad %d: %.2f x (goal %.1f x)" %
          (counted["Startup/Game"], counted["Startup/BareQuad"],
           counted["Startup/Game"] / counted["Startup/BareQuad"], INSTRUCTION_GOAL))
PY
