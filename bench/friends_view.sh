#!/usr/bin/env bash
# Runs the friends view benchmark and writes bench/results/friends_view.csv.
#
#   bench/friends_view.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#   bench/friends_view.sh -h | --help        this text; nothing is built
#
#   FRIENDS_VIEW_REPETITIONS=n   processes per benchmark (default 5); the CSV gives the median
#                                of their medians, and the lowest and highest
#   Checked before anything is built: a count (n) that is not a whole number from 1 is one
#   line and status 2.
#
# Headless on llvmpipe with LP_NUM_THREADS=2. Every (repetition, benchmark) pair runs in a
# process of its own, so each process's peak resident set is its case's. Each row's ratios are
# against the thirteen friends of its script (Latin or Chinese); the goal is ten thousand
# friends and a huge name within 3 x the time and 1.5 x the peak memory of thirteen friends. A
# case whose view shows other than its rows (every friend, or the first hundred), or whose
# journal is longer than the game reads, fails the run, no figures written.
# The load average before and after the runs goes beside each row.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_count FRIENDS_VIEW_REPETITIONS
bench_prepare friends_view "$build" assets
bench_timed "${FRIENDS_VIEW_REPETITIONS:-5}" "$(bench_names)" run '(/|$)'

mkdir -p bench/results
python3 - "$work" bench/results/friends_view.csv "$load_before" "$load_after" <<'PY'
import csv, os, statistics, sys
sys.path.insert(0, "bench")
from summary import cpu_model, load_runs
work, out_path, load_before, load_after = sys.argv[1:5]
runs, date = load_runs(work, "run")
cpu = cpu_model()
rows = {}
for name, reps in runs.items():
    name = name.split("/iterations")[0].replace("BM_", "", 1)
    ms = [r["open_ms"] for r in reps]
    rows[name] = (statistics.median(ms), min(ms), max(ms), statistics.median(r["first_open_ms"] for r in reps),
                  statistics.median(r["peak_mb"] for r in reps), reps[0]["rows"], len(reps))
ratio = lambda a, b: "%.2f" % (a / b) if b else ""
order = ["FriendsView/Latin13", "FriendsView/Latin10000", "FriendsView/Chinese13", "FriendsView/Chinese10000"]
with open(out_path, "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["benchmark", "median_open_ms", "lowest_open_ms", "highest_open_ms", "median_first_open_ms",
                "median_peak_mb", "name_rows", "time_vs_13", "peak_vs_13", "goal", "verdict", "repetitions",
                "cpu_model", "lp_num_threads", "cores", "load_before", "load_after", "date"])
    for name in sorted(rows, key=lambda n: order.index(n) if n in order else len(order)):
        ms, lo, hi, first, peak, made, n = rows[name]
        base = rows.get(name.replace("10000", "13"))
        time_ratio = ratio(ms, base[0]) if base else ""
        peak_ratio = ratio(peak, base[4]) if base else ""
        goal = verdict = ""
        if name.endswith("10000") and base:
            goal = "<= 3 x time, <= 1.5 x peak of 13"
            verdict = "met" if ms <= 3 * base[0] and peak <= 1.5 * base[4] else "missed"
        w.writerow([name, "%.2f" % ms, "%.2f" % lo, "%.2f" % hi, "%.2f" % first, "%.1f" % peak, "%g" % made,
                    time_ratio, peak_ratio, goal, verdict, n, cpu, os.environ.get("LP_NUM_THREADS", ""),
                    os.cpu_count(), load_before, load_after, date])
print(open(out_path).read())
PY
