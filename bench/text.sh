#!/usr/bin/env bash
# Runs bench_text (Release build, assets built) and writes bench/results/text.csv: the
# median of nine repetitions of each benchmark, interleaved at random so that a busy machine
# weighs on both sides alike, the engine's ratio to bare FreeType and
# each goal.
#   bench/text.sh [build-dir]     (default build/release)
#   bench/text.sh -h | --help     this text; nothing is built
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
if [ ! -x "$build/bench/bench_text" ]; then
  echo "bench/text.sh: no $build/bench/bench_text (build its bench_text and assets targets first)" >&2
  exit 1
fi
json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$build/bench/bench_text" --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$json" || bench_failed "$build/bench/bench_text" $?
/usr/bin/python3 - "$json" bench/results/text.csv <<'PY'
import json, sys, datetime, os
data = json.load(open(sys.argv[1]))
med = {}
for b in data["benchmarks"]:
    if b.get("aggregate_name") == "median":
        med[b["run_name"]] = (b["real_time"], b["time_unit"])
cpu = data["context"].get("host_name", "")
try:
    cpu = [l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")][0]
except Exception:
    pass
load = open('/proc/loadavg').read().split()[0]
date = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0).isoformat()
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
with open(sys.argv[2], "w") as f:
    f.write("benchmark,engine_median,unit,freetype_median,ratio,goal,met,cpu_model,cores,load_average,date\n")
    for r in rows:
        f.write(",".join(['"%s"' % r[0]] + r[1:] + ['"%s"' % cpu, str(os.cpu_count()), load, date]) + "\n")
print(open(sys.argv[2]).read())
PY
