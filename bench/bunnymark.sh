#!/usr/bin/env bash
# Runs the sprite benchmark ("bunnymark") and writes bench/results/bunnymark.csv.
#
#   bench/bunnymark.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#   bench/bunnymark.sh -h | --help        this text; nothing is built
#
#   BUNNYMARK_REPETITIONS=n   timed repetitions of every benchmark (default 7)
#   BUNNYMARK_NO_CALLGRIND=1  skip the instruction counts (they take several minutes); the
#                             goals are then judged by time alone
#   Checked before anything is built: a count (n) that is not a whole number from 1 or a
#   flag set to other than 1 is one line and status 2; the counts wanted and no valgrind to
#   take them, one line and status 1.
#
# Three passes over the same program, headless on llvmpipe with LP_NUM_THREADS=2, each
# benchmark in a process of its own (neither renderer inherits the other's process state),
# both renderers with the engine's heap settings (platform/FrameHeap.h), the engine drawing
# the game's frame (the Director's main loop over a Scene):
#  - timed: every benchmark repeated, the repetitions of all of them in random order, so
#    the engine and SDL2 meet the same spells of load on a shared machine. The CSV gives
#    the median of the repetitions' median frame times, and their lowest and highest.
#  - traced: Mesa's gallium trace counts the draw calls and vertices that reach the
#    driver, for the engine and for SDL2 alike (2 frames each, no warm-up).
#  - counted: callgrind counts the instructions of one frame, all threads together (the
#    difference between a short and a longer run, so start-up cancels out). The count
#    does not move with the machine's load.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_count BUNNYMARK_REPETITIONS
bench_flag BUNNYMARK_NO_CALLGRIND
bench_counts BUNNYMARK_NO_CALLGRIND
bench_prepare bunnymark "$build" sheetpack
[ -x "$build/bin/sheetpack" ] || cmake --build "$build" --target sheetpack
export SDL_VIDEODRIVER=offscreen

names=$(bench_names | grep -E '^(Engine|SDL2)/' || true)  # none: said by bench_timed
bench_timed "${BUNNYMARK_REPETITIONS:-7}" "$names" timed /

: > "$work/traced.txt"
for name in $names; do
    BUNNYMARK_FRAMES=2 GALLIUM_TRACE="$work/trace.xml" "$bench" --benchmark_filter="^${name}/" \
        --benchmark_format=json > /dev/null ||
        bench_failed "$bench on $name, traced" $?
    # No trace (a Mesa without its trace driver): the counts below would read nothing.
    [ -s "$work/trace.xml" ] ||
        bench_fail_once "$bench on $name, traced, wrote no trace (GALLIUM_TRACE=$work/trace.xml)"
    draws=$(grep -c "method='draw_vbo'" "$work/trace.xml" || true)
    # A trace of no draw matches nothing, which is no failure: awk's sum (0) stands.
    counts=$(grep -A6 "method='draw_vbo'" "$work/trace.xml" | grep -o "name='count'><uint>[0-9]*" | grep -o '[0-9]*$' |
        awk '{s += $1} END {print s + 0}' || true)
    echo "$name $draws ${counts:-0}" >> "$work/traced.txt"
    rm -f "$work/trace.xml"
done

# One frame's instructions: a longer run less a run of one frame. The counts do not depend
# on timing, so the benchmarks are counted side by side.
count_frame() {
    local name=$1 extra=4 one more
    case $name in */50000) extra=2 ;; esac
    one=$(bench_instructions BUNNYMARK_FRAMES 1 "$name")
    more=$(bench_instructions BUNNYMARK_FRAMES $((1 + extra)) "$name")
    echo "$name $(( (more - one) / extra ))" > "$work/counted.${name//\//_}"
}

: > "$work/counted.txt"
if [ -z "${BUNNYMARK_NO_CALLGRIND:-}" ]; then
    jobs_at_once=$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))
    counting=()
    for name in $names; do
        # A count that failed ends the run before the next starts.
        while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do
            wait -n || bench_fail_once "a count in the background failed (status $?)"
        done
        count_frame "$name" &
        counting+=($!)
    done
    bench_wait "${counting[@]}"
    cat "$work"/counted.*_* >> "$work/counted.txt"
fi

mkdir -p bench/results
python3 - "$work" "$work/traced.txt" "$work/counted.txt" bench/results/bunnymark.csv <<'PY'
import csv, os, statistics, sys
sys.path.insert(0, "bench")
from summary import cpu_model, load_runs, read_counts
traced = {}
for line in open(sys.argv[2]):
    name, draws, vertices = line.split()
    traced[name] = (int(draws) / 2, int(vertices) / 2)  # two traced frames
counted = read_counts(sys.argv[3])
runs, date = load_runs(sys.argv[1], "timed")
order = {"Engine": 0, "SDL2": 1}
runs = dict(sorted(runs.items(), key=lambda kv: (kv[0].split("/")[1], int(kv[0].split("/")[2]),
                                                 order.get(kv[0].split("/")[0], 2))))
cpu = cpu_model()
load = open("/proc/loadavg").read().split()[0]
rows = []
with open(sys.argv[4], "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["renderer", "sprite_size", "sprites", "median_ms_per_frame", "lowest_ms", "highest_ms",
                "repetitions", "instructions_per_frame", "draw_calls_per_frame", "vertices_per_frame",
                "engine_counted_draw_calls", "engine_counted_vertices", "cpu_model", "lp_num_threads", "cores",
                "load_average", "date"])
    for name, reps in runs.items():
        renderer, size, sprites = name.split("/")
        medians = [r["median_ms"] for r in reps]
        draws, vertices = traced.get(name, ("", ""))
        own_draws = reps[0].get("draw_calls", -1)
        own_vertices = reps[0].get("vertices", -1)
        rows.append((renderer, size, sprites, statistics.median(medians), counted.get(name)))
        w.writerow([renderer, size, sprites, "%.3f" % statistics.median(medians), "%.3f" % min(medians),
                    "%.3f" % max(medians), len(medians), counted.get(name, ""), "%g" % draws if draws != "" else "",
                    "%g" % vertices if vertices != "" else "",
                    "%g" % own_draws if own_draws >= 0 else "", "%g" % own_vertices if own_vertices >= 0 else "",
                    cpu, os.environ.get("LP_NUM_THREADS", ""), os.cpu_count(), load, date])
print(open(sys.argv[4]).read())
# The goals: at 2x2 (the CPU sets the pace) the engine at most 0.8 x SDL2 at 10k and 50k
# sprites; at 26x37 (fill-bound) at most 1.0 x; in time and in instructions.
goals = {("2x2", "10000"): 0.8, ("2x2", "50000"): 0.8}
engine = {(r[1], r[2]): r for r in rows if r[0] == "Engine"}
for r in rows:
    if r[0] != "SDL2" or (r[1], r[2]) not in engine:
        continue
    e = engine[(r[1], r[2])]
    goal = goals.get((r[1], r[2]), 1.0)
    time_ratio = e[3] / r[3] if r[3] else float("nan")
    ins_ratio = e[4] / r[4] if e[4] and r[4] else None
    verdict = "ok" if time_ratio <= goal and (ins_ratio is None or ins_ratio <= goal) else "BEHIND"
    print("%-6s %6s  engine %.3f ms, SDL2 %.3f ms (%.2f x);  instructions %s vs %s (%s x);  goal %.1f x  %s" %
          (r[1], r[2], e[3], r[3], time_ratio, e[4], r[4], "%.2f" % ins_ratio if ins_ratio else "-", goal, verdict))
PY
