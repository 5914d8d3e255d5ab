#!/usr/bin/env bash
# Runs bench_text (Release) and writes bench/results/text.csv: the median of nine processes
# of each benchmark, the (repetition, benchmark) pairs in random order so that a busy machine
# weighs on both sides alike, the engine's ratio to bare FreeType and each goal.
#
#   bench/text.sh [BUILD_DIR]     default build/release
#   bench/text.sh -h | --help     this text; nothing is built
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_prepare text "$build" assets
bench_timed 9 "$(bench_names)" run '(/|$)'

mkdir -p bench/results
python3 - "$work" bench/results/text.csv "$load_before" "$load_after" <<'PY'
import os, statistics, sys
sys.path.insert(0, "bench")
from summary import cpu_model, load_runs
work, out_path, load_before, load_after = sys.argv[1:5]
runs, date = load_runs(work, "run")
med = {name: (statistics.median(r["real_time"] for r in reps), reps[0]["time_unit"]) for name, reps in runs.items()}
cpu = cpu_model()
rows = []
def ratio_row(name, engine, base, goal):
    e, unit = med[engine]
    b, _ = med[base]
    r = e / b
    rows.append([name, f"{e:.3f}", unit, f"{b:.3f}", f"{r:.2f}", f"<= {goal}x FreeType", "yes" if r <= goal else "no"])
ratio_row("atlas fill: ASCII + 500 Chinese at 24 px", "BM_AtlasFill_Engine", "BM_AtlasFill_FreeType", 1.3)
ratio_row("system-font bitmap: 40 characters", "BM_SystemText_Engine", "BM_SystemText_FreeType", 1.3)
t, unit = med["BM_Relayout_100Known"]
us = t * {"ns": 1e-3, "us": 1, "ms": 1e3}[unit]
rows.append(["relayout: 100 known characters", f"{t:.3f}", unit, "", f"{us / 16700:.4f}", "<= 0.01 of a 16.7 ms frame",
             "yes" if us <= 167 else "no"])
with open(out_path, "w") as f:
    f.write("benchmark,engine_median,unit,freetype_median,ratio,goal,met,cpu_model,cores,load_before,load_after,date\n")
    for r in rows:
        f.write(",".join(['"%s"' % r[0]] + r[1:] + ['"%s"' % cpu, str(os.cpu_count()), load_before, load_after, date]) +
                "\n")
print(open(out_path).read())
PY
