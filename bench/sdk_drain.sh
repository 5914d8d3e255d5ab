#!/usr/bin/env bash
# Runs the ad SDK's drain benchmark and writes bench/results/sdk_drain.csv (the drain of a
# frame: idle, and with one completion) and bench/results/sdk_longest_drain.csv (the longest
# drain under a 4,600-placement answer and under a dead server: its processor time, and its
# work, which load does not stretch: the tasks it ran and, counted by callgrind in a run of
# its own, its instructions (each drain is dumped on its own; the largest is taken)).
#
#   bench/sdk_drain.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#   bench/sdk_drain.sh -h | --help        this text; nothing is built
#
#   SDK_DRAIN_REPETITIONS=n   processes per benchmark (default 10); the CSV gives the median
#                             of their figures, and the lowest and highest
#   SDK_DRAIN_NO_CALLGRIND=1  skip the instruction counts (their column is then empty)
#   Checked before anything is built: a count (n) that is not a whole number from 1 or a
#   flag set to other than 1 is one line and status 2; the counts wanted and no valgrind to
#   take them, one line and status 1.
#
# The SDK's folders and preference file go into a scratch folder under $TMPDIR (default
# /tmp), removed at the end. The machine is shared: the load average before and after the
# runs goes into each CSV beside the figures.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_count SDK_DRAIN_REPETITIONS
bench_flag SDK_DRAIN_NO_CALLGRIND
bench_counts SDK_DRAIN_NO_CALLGRIND
bench_prepare sdk_drain "$build"
bench_timed "${SDK_DRAIN_REPETITIONS:-10}" "$(bench_names)" run '(/|$)'

# Instructions of the longest drain: the engine thread's dumps (one a drain, "-01"), the largest.
count_longest() {
    local name=$1 out most status=0
    out=$work/drains.${name//\//_}
    mkdir -p "$out"
    # Braces: bash's own line on a crash stays off standard error; the runner says it.
    { valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$out/cg" "$bench" \
        --benchmark_filter="^${name}(/|$)" --benchmark_out="$out/results.json" --benchmark_out_format=json \
        > /dev/null 2>&1; } 2> /dev/null || status=$?
    # A crash leaves the drains counted up to it, and a case's own error none of them (its
    # program ends with status 0): either would stand for a longest drain never run.
    bench_counted "valgrind --tool=callgrind $bench on $name" "$status" "$out/results.json"
    most=$(for f in "$out"/cg.*-01; do awk '/^(summary|totals):/ {print $2; exit}' "$f" 2>/dev/null || true; done |
        sort -n | tail -1)
    rm -rf "$out"
    [[ $most =~ ^[0-9]+$ ]] || bench_fail_once "valgrind --tool=callgrind $bench on $name counted no drain"
    echo "$name $most" > "$work/longest-count.${name//\//_}"
}

: > "$work/counted.txt"
if [ -z "${SDK_DRAIN_NO_CALLGRIND:-}" ]; then
    counting=()
    for name in $(bench_names | grep Longest); do
        count_longest "$name" &
        counting+=($!)
    done
    bench_wait ${counting[@]+"${counting[@]}"}
    cat "$work"/longest-count.* >> "$work/counted.txt" 2> /dev/null || true
fi

mkdir -p bench/results
python3 - "$work" "$load_before" "$load_after" <<'PY'
import csv
import os
import statistics
import sys

sys.path.insert(0, "bench")
from summary import cpu_model, load_runs, read_counts

work, load_before, load_after = sys.argv[1:4]
runs, date = load_runs(work, "run")
counted = read_counts(os.path.join(work, "counted.txt"))
tail = [cpu_model(), os.cpu_count(), load_before, load_after, date]
tail_header = ["cpu_model", "cores", "load_before", "load_after", "date"]


def median(reps, key):
    values = [r[key] for r in reps if key in r]
    return statistics.median(values) if values else float("nan")


def spread(reps, key):
    values = [r[key] for r in reps if key in r]
    return ["%.4g" % statistics.median(values), "%.4g" % min(values), "%.4g" % max(values)]


with open("bench/results/sdk_drain.csv", "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["benchmark", "median_real_ns", "median_cpu_ns", "goal_ns", "repetitions"] + tail_header)
    for name, reps in sorted(runs.items()):
        if "Longest" in name:
            continue
        w.writerow([name, "%.4g" % median(reps, "real_time"), "%.4g" % median(reps, "cpu_time"), 17000,
                    len(reps)] + tail)

# The goal (2 ms, an eighth of a frame) holds for the answer as the SDK applies it and for
# the dead server; "/0" is the whole answer in one task, for comparison.
with open("bench/results/sdk_longest_drain.csv", "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["benchmark", "median_longest_drain_cpu_ms", "lowest_ms", "highest_ms", "goal_ms",
                "longest_drain_tasks", "most_tasks_per_drain", "longest_drain_instructions", "repetitions"] +
               tail_header)
    for name, reps in sorted(runs.items()):
        if "Longest" not in name:
            continue
        goal = "" if name.endswith("/0") else 2.0
        w.writerow([name] + spread(reps, "longest_drain_ms") + [goal, "%g" % median(reps, "longest_drain_tasks"),
                    "%g" % median(reps, "most_tasks_per_drain"), counted.get(name, ""), len(reps)] + tail)

for path in ("bench/results/sdk_drain.csv", "bench/results/sdk_longest_drain.csv"):
    print(open(path).read())
PY
