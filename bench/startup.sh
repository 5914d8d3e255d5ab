#!/usr/bin/env bash
# Runs the start-up benchmark and writes bench/results/startup.csv: process start to a
# finished first frame, the game (bin/kolva --headless --frames 1) against two bare EGL
# programs of the same surface, one that clears and one that also draws a textured quad
# (bench/startup.cpp says what each does).
#
#   bench/startup.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#
#   STARTUP_REPETITIONS=n   processes per benchmark (default 7), in random order with the
#                           other's, each timing STARTUP_ITERATIONS starts (default 3)
#   STARTUP_NO_CALLGRIND=1  skip the instruction counts
#
# Beside the times, callgrind counts the instructions of one start of each, up to the first
# frame (the probe ends the process there), with Mesa's shader cache warm from a start
# before. The goals: the game's first frame within 2 times the bare clearing program's, in
# time, and within 1.7 times the textured quad's instructions (the floor a frame that shows
# a picture pays on llvmpipe: its draw code is compiled at the first draw).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_prepare startup "${1:-build/release}" kolva assets first_frame_probe
export STARTUP_ITERATIONS=${STARTUP_ITERATIONS:-3}
bench_timed "${STARTUP_REPETITIONS:-7}" "$(bench_names /manual_time)" run '(/|$)'

: > "$work/counted.txt"
if [ -z "${STARTUP_NO_CALLGRIND:-}" ] && bench_has_callgrind; then
    probe=$build/bench/libfirst_frame_probe.so
    home=$(mktemp -d)
    count_start() {
        local name=$1 out=$work/callgrind.$2
        shift 2
        for pass in warm counted; do
            env KOLVA_HOME="$home" LD_PRELOAD="$probe" valgrind --tool=callgrind --callgrind-out-file="$out.$pass" \
                "$@" > /dev/null 2>&1 || true
        done
        echo "$name $(awk '/^(summary|totals):/ {print $2; exit}' "$out.counted")" > "$work/count.$2"
    }
    count_start Startup/Bare bare "$bench" --bare-frame &
    count_start Startup/BareQuad quad "$bench" --bare-quad &
    count_start Startup/Game game "$build/bin/kolva" --headless --frames 1 &
    wait
    cat "$work"/count.* >> "$work/counted.txt"
    rm -rf "$home"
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
# The bare programs have no goal of their own; the game's is twice the bare clear's median.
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
                            "instructions_goal", "instructions_verdict"], extra=extra)
rows = {n.replace("/manual_time", ""): statistics.median([r["median_ms"] for r in reps])
        for n, reps in runs.items()}
if "Startup/Bare" in rows and "Startup/Game" in rows:
    print("game %.0f ms, bare %.0f ms: %.2f x (goal 2 x)" %
          (rows["Startup/Game"], rows["Startup/Bare"], rows["Startup/Game"] / rows["Startup/Bare"]))
if counted.get("Startup/Game") and counted.get("Startup/BareQuad"):
    print("game %d instructions, textured quad %d: %.2f x (goal %.1f x)" %
          (counted["Startup/Game"], counted["Startup/BareQuad"],
           counted["Startup/Game"] / counted["Startup/BareQuad"], INSTRUCTION_GOAL))
PY
