#!/usr/bin/env bash
# Runs the widgets benchmark and writes bench/results/widgets.csv.
#
#   bench/widgets.sh [BUILD_DIR]          BUILD_DIR: a Release build (default build/release)
#   bench/widgets.sh -h | --help          this text; nothing is built
#
#   WIDGETS_REPETITIONS=n     processes per benchmark (default 5); the CSV gives the median
#                             of their medians, and the lowest and highest
#   Checked before anything is built: a count (n) that is not a whole number from 1 is one
#   line and status 2.
#
# Headless on llvmpipe with LP_NUM_THREADS=2. The machine is shared: the load average before
# and after the runs goes into the CSV beside each row.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_count WIDGETS_REPETITIONS
bench_prepare widgets "$build"
bench_timed "${WIDGETS_REPETITIONS:-5}" "$(bench_names /real_time)" run '(/|$)'

mkdir -p bench/results
python3 - "$work" bench/results/widgets.csv "$load_before" "$load_after" <<'PY'
import sys
sys.path.insert(0, "bench")
from summary import median_table
# benchmark -> (measure, goal)
goals = {"ScrollDrag/200": ("engine_cpu_ms", 1.0), "NineSliceRebuild/100": ("engine_cpu_ms", 0.5)}
columns = ["engine_cpu_ms", "render_cpu_ms", "frame_ms", "draw_calls", "vertices", "content_y"]
median_table(*sys.argv[1:5], goals, columns)
PY
