#!/usr/bin/env bash
# Runs the level list benchmark and writes bench/results/level_list.csv.
#
#   bench/level_list.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#   bench/level_list.sh -h | --help        this text; nothing is built
#
#   LEVEL_LIST_REPETITIONS=n   processes per benchmark (default 5); the CSV gives the median
#                              of their medians, and the lowest and highest
#   Checked before anything is built: a count (n) that is not a whole number from 1 is one
#   line and status 2.
#
# Headless on llvmpipe with LP_NUM_THREADS=2. The machine is shared: the load average before
# and after the runs goes into the CSV beside each row.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_count LEVEL_LIST_REPETITIONS
bench_prepare level_list "$build" assets
bench_timed "${LEVEL_LIST_REPETITIONS:-5}" "$(bench_names /manual_time)" run '(/|$)'

mkdir -p bench/results
python3 - "$work" bench/results/level_list.csv "$load_before" "$load_after" <<'PY'
import sys
sys.path.insert(0, "bench")
from summary import median_table
# benchmark -> (measure, goal)
goals = {"LevelList/200": ("frame_cpu_ms", 2.0)}
columns = ["frame_cpu_ms", "draw_calls", "vertices", "buttons", "travel", "misses"]
median_table(*sys.argv[1:5], goals, columns, strip="/manual_time")
PY
