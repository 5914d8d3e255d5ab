#!/usr/bin/env bash
# Runs the special-nodes benchmark and writes bench/results/special_nodes.csv.
#
#   bench/special_nodes.sh [BUILD_DIR]     BUILD_DIR: a Release build (default build/release)
#   bench/special_nodes.sh -h | --help     this text; nothing is built
#
#   SPECIAL_NODES_REPETITIONS=n   timed repetitions of every benchmark (default 7)
#   SPECIAL_NODES_NO_CALLGRIND=1  skip the instruction counts (their columns are then empty)
#   Checked before anything is built: a count (n) that is not a whole number from 1 or a
#   flag set to other than 1 is one line and status 2; the counts wanted and no valgrind to
#   take them, one line and status 1.
#
# Headless on llvmpipe with LP_NUM_THREADS=2. Every (repetition, benchmark) pair runs in a
# process of its own, the pairs in random order, so both sides of each comparison meet the
# same spells of load on a shared machine. The CSV gives, per benchmark, the median of the
# repetitions' median times with their lowest and highest, the instructions of one iteration
# (callgrind, all threads: a longer run less a run of one, so start-up cancels out; the count
# does not move with the machine's load), and for each pair the ratio of the medians, and of
# the instructions, against its goal (clipped / unclipped <= 1.3, for a disc stencil and for one
# over the whole screen; render texture / bare <= 1.2).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_count SPECIAL_NODES_REPETITIONS
bench_flag SPECIAL_NODES_NO_CALLGRIND
bench_counts SPECIAL_NODES_NO_CALLGRIND
bench_prepare special_nodes "$build"
names=$(bench_names)
bench_timed "${SPECIAL_NODES_REPETITIONS:-7}" "$names" timed /

: > "$work/counted.txt"
if [ -z "${SPECIAL_NODES_NO_CALLGRIND:-}" ]; then
    for name in $names; do
        one=$(bench_instructions SPECIAL_NODES_FRAMES 1 "$name")
        more=$(bench_instructions SPECIAL_NODES_FRAMES 5 "$name")
        echo "$name $(( (more - one) / 4 ))" >> "$work/counted.txt"
        echo "counted: $name"
    done
fi

mkdir -p bench/results
python3 - "$work" bench/results/special_nodes.csv "$load_before" "$load_after" <<'PY'
import csv, os, statistics, sys
sys.path.insert(0, "bench")
from summary import cpu_model, load_runs, read_counts
work, out_path, load_before, load_after = sys.argv[1:5]
counted = read_counts(os.path.join(work, "counted.txt"))
timed, date = load_runs(work, "timed")
runs = {name: [b["median_ms"] for b in reps] for name, reps in timed.items()}
counters = {name: (reps[-1].get("draw_calls"), reps[-1].get("vertices")) for name, reps in timed.items()}
cpu = cpu_model()
med = {name: statistics.median(values) for name, values in runs.items()}
pairs = [("Sprites/Clipped", "Sprites/Unclipped", 1.3), ("Sprites/ClippedWhole", "Sprites/Unclipped", 1.3),
         ("Save/RenderTexture", "Save/Bare", 1.2)]
with open(out_path, "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["benchmark", "median_ms", "lowest_ms", "highest_ms", "repetitions", "instructions", "draw_calls",
                "vertices", "against", "ratio", "instructions_ratio", "goal", "met", "cpu_model", "lp_num_threads",
                "cores", "load_before", "load_after", "date"])
    for name in sorted(runs):
        values = runs[name]
        draws, vertices = counters[name]
        pair = next((p for p in pairs if p[0] == name), None)
        ratio = med[name] / med[pair[1]] if pair and pair[1] in med else None
        iratio = (counted[name] / counted[pair[1]]
                  if pair and counted.get(name) and counted.get(pair[1]) else None)
        # The goals are of frame (or save) time; the instruction ratio shows the work behind it.
        met = ("yes" if ratio <= pair[2] else "NO") if ratio else ""
        w.writerow([name, "%.3f" % med[name], "%.3f" % min(values), "%.3f" % max(values), len(values),
                    counted.get(name, ""), "%g" % draws if draws is not None else "",
                    "%g" % vertices if vertices is not None else "", pair[1] if pair else "",
                    "%.3f" % ratio if ratio else "", "%.3f" % iratio if iratio else "", pair[2] if pair else "",
                    met, cpu, os.environ.get("LP_NUM_THREADS", ""), os.cpu_count(), load_before, load_after, date])
print(open(out_path).read())
PY
