#!/usr/bin/env bash
# Runs the particle benchmark and writes bench/results/particles.csv.
#
#   bench/particles.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#   bench/particles.sh -h | --help        this text; nothing is built
#
#   PARTICLES_REPETITIONS=n   processes per benchmark (default 5); the CSV gives the median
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
bench_count PARTICLES_REPETITIONS
bench_prepare particles "$build"
bench_timed "${PARTICLES_REPETITIONS:-5}" "$(bench_names /real_time)" run '(/|$)'

mkdir -p bench/results
python3 - "$work" bench/results/particles.csv "$load_before" "$load_after" <<'PY'
import sys
sys.path.insert(0, "bench")
from summary import median_table
# benchmark -> (measure, goal)
goals = {"Emitters/10x1000": ("engine_cpu_ms", 1.5), "UpdatePerParticle/1000": ("ratio", 1.5),
         "UpdatePerParticle/10000": ("ratio", 1.5), "Streaks/100x32": ("engine_cpu_ms", 0.5)}
columns = ["engine_cpu_ms", "update_visit_cpu_ms", "render_cpu_ms", "frame_ms", "draw_calls", "vertices",
           "system_ns_per_particle", "plain_ns_per_particle", "ratio"]
median_table(*sys.argv[1:5], goals, columns)
PY
