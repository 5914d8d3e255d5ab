#!/usr/bin/env bash
# Runs the frame benchmark and writes bench/results/frame.csv.
#
#   bench/frame.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#   bench/frame.sh -h | --help        this text; nothing is built
#
#   FRAME_REPETITIONS=n   timed repetitions of every benchmark (default 7)
#   FRAME_NO_CALLGRIND=1  skip the instruction counts (their columns are then empty)
#   Checked before anything is built: a count (n) that is not a whole number from 1 or a
#   flag set to other than 1 is one line and status 2; the counts wanted and no valgrind to
#   take them, one line and status 1.
#
# Headless on llvmpipe with LP_NUM_THREADS=2. Every (repetition, benchmark) pair runs in a
# process of its own, the pairs in random order, so the bare frame and the Director's meet the
# same spells of load on a shared machine. The CSV gives, per benchmark, the median of the
# repetitions' median wall and CPU times with the lowest and highest wall time, and the
# instructions of one frame (callgrind, all threads: a longer run less a run of one frame, so
# start-up cancels out; the count does not move with the machine's load). The load average
# before and after goes beside each row. Each row's ratios are against Frame/Bare; the goal is
# Frame/EmptyScene at most 1.3 x Frame/Bare in time and in instructions.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_count FRAME_REPETITIONS
bench_flag FRAME_NO_CALLGRIND
bench_counts FRAME_NO_CALLGRIND
bench_prepare frame "$build"
names=$(bench_names)
bench_timed "${FRAME_REPETITIONS:-7}" "$names" timed /

# One frame's instructions: a run of nine frames less a run of one. The counts do not depend
# on timing, so the benchmarks are counted side by side.
count_frame() {
    local name=$1 one more
    one=$(bench_instructions FRAME_FRAMES 1 "$name")
    more=$(bench_instructions FRAME_FRAMES 9 "$name")
    echo "$name $(( (more - one) / 8 ))" > "$work/counted.${name//\//_}"
}

: > "$work/counted.txt"
if [ -z "${FRAME_NO_CALLGRIND:-}" ]; then
    counting=()
    for name in $names; do
        count_frame "$name" &
        counting+=($!)
    done
    bench_wait "${counting[@]}"
    cat "$work"/counted.*_* >> "$work/counted.txt"
fi

mkdir -p bench/results
python3 - "$work" bench/results/frame.csv "$load_before" "$load_after" <<'PY'
import csv, os, statistics, sys
sys.path.insert(0, "bench")
from summary import cpu_model, load_runs, read_counts
work, out_path, load_before, load_after = sys.argv[1:5]
counted = read_counts(os.path.join(work, "counted.txt"))
runs, date = load_runs(work, "timed")
cpu = cpu_model()
order = ["Frame/Bare", "Frame/EmptyScene", "Frame/ColourLayer", "Frame/Sprites100"]
rows = {}
for name, reps in runs.items():
    rows[name] = (statistics.median(r["median_ms"] for r in reps), statistics.median(r["cpu_ms"] for r in reps),
                  min(r["median_ms"] for r in reps), max(r["median_ms"] for r in reps), len(reps),
                  reps[0].get("draw_calls", 0), counted.get(name))
bare = rows.get("Frame/Bare")
ratio = lambda a, b: "%.2f" % (a / b) if a is not None and b else ""
with open(out_path, "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["benchmark", "median_ms_per_frame", "median_cpu_ms_per_frame", "lowest_ms", "highest_ms",
                "repetitions", "draw_calls", "instructions_per_frame", "time_vs_bare", "instructions_vs_bare",
                "goal", "cpu_model", "lp_num_threads", "cores", "load_before", "load_after", "date"])
    for name in sorted(rows, key=lambda n: order.index(n) if n in order else len(order)):
        ms, cpu_ms, lo, hi, n, draws, ins = rows[name]
        goal = "<= 1.3 x bare" if name == "Frame/EmptyScene" else ""
        w.writerow([name, "%.3f" % ms, "%.3f" % cpu_ms, "%.3f" % lo, "%.3f" % hi, n, "%g" % draws,
                    ins if ins is not None else "", ratio(ms, bare[0] if bare else None),
                    ratio(ins, bare[6] if bare else None), goal, cpu, os.environ.get("LP_NUM_THREADS", ""),
                    os.cpu_count(), load_before, load_after, date])
print(open(out_path).read())
PY
