#!/usr/bin/env bash
# Runs the hostile files benchmark and writes bench/results/hostile_files.csv: the peak
# resident set of a start over each hostile file against a plain start.
#
#   bench/hostile_files.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#   bench/hostile_files.sh -h | --help        this text; nothing is built
#
#   HOSTILE_FILES_REPETITIONS=n   processes per case (default 3); the CSV gives the median peak
#   Checked before anything is built: a count (n) that is not a whole number from 1 is one
#   line and status 2.
#
# Headless on llvmpipe with LP_NUM_THREADS=2. Every (repetition, case) pair runs in a process of
# its own, which starts the game twice: a plain start makes the home, then one file of it (or
# the resource pack) is replaced and the measured start runs over it: the daily map played up
# to its challenge view, which reads every file a case replaces (bench/hostile_files.cpp). A
# case whose start did not meet its file (no line naming it, no copy kept aside, the view never
# reached) fails the run, no figures written. The goal: every start ends by itself, within
# 1.5 x the peak memory of the plain start. The load average before and after goes beside
# each row.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_count HOSTILE_FILES_REPETITIONS
bench_prepare hostile_files "$build" kolva assets
bench_timed "${HOSTILE_FILES_REPETITIONS:-3}" "$(bench_names)" run '(/|$)'

mkdir -p bench/results
python3 - "$work" bench/results/hostile_files.csv "$load_before" "$load_after" <<'PY'
import csv, os, statistics, sys
sys.path.insert(0, "bench")
from summary import cpu_model, load_runs
work, out_path, load_before, load_after = sys.argv[1:5]
runs, date = load_runs(work, "run")
cpu = cpu_model()
rows = {}
for name, reps in runs.items():
    rows[name] = (statistics.median(r["peak_mb"] for r in reps), min(r["ended"] for r in reps), len(reps))
plain = rows.get("HostileFiles/Plain", (0, 0, 0))[0]
with open(out_path, "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["benchmark", "median_peak_mb", "peak_vs_plain", "every_start_ended", "goal", "verdict",
                "repetitions", "cpu_model", "lp_num_threads", "cores", "load_before", "load_after", "date"])
    for name in sorted(rows, key=lambda n: (n != "HostileFiles/Plain", n)):
        peak, ended, n = rows[name]
        ratio = peak / plain if plain else 0
        goal = "ends, <= 1.5 x the plain start's peak"
        verdict = "met" if ended and ratio <= 1.5 else "missed"
        w.writerow([name, "%.1f" % peak, "%.2f" % ratio, "yes" if ended else "no", goal, verdict, n, cpu,
                    os.environ.get("LP_NUM_THREADS", ""), os.cpu_count(), load_before, load_after, date])
print(open(out_path).read())
PY
