#!/usr/bin/env bash
# Runs bench_audio (Release) and writes bench/results/audio.csv: per sound, the median time of
# the bare libmpg123 decode and of the engine's effect load, and their ratio (goal <= 1.2).
#
#   bench/audio.sh [BUILD_DIR]      default build/release
#   bench/audio.sh -h | --help      this text; nothing is built
#
# Fifteen processes per benchmark, the (repetition, benchmark) pairs in random order, so the
# bare decode and the engine's load meet the same spells of load on a shared machine. The load
# average before and after the runs goes beside each row.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_prepare audio "$build" assets
bench_timed 15 "$(bench_names)" run '(/|$)'

mkdir -p bench/results
python3 - "$work" bench/results/audio.csv "$load_before" "$load_after" <<'PY'
import csv, os, statistics, sys
sys.path.insert(0, "bench")
from summary import cpu_model, load_runs
work, out_path, load_before, load_after = sys.argv[1:5]
runs, date = load_runs(work, "run")
median = lambda name, key: statistics.median(r[key] for r in runs[name])
cpu = cpu_model()
with open(out_path, "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["sound", "bare_decode_median_us", "effect_load_median_us", "ratio", "goal", "pcm_bytes", "repetitions",
                "cpu_model", "cores", "load_before", "load_after", "date"])
    for i, sound in enumerate(["207.mp3", "208.mp3", "101.mp3"]):
        bare, load = "BM_BareMpg123Decode/%d" % i, "BM_EngineEffectLoad/%d" % i
        w.writerow([sound, "%.2f" % median(bare, "real_time"), "%.2f" % median(load, "real_time"),
                    "%.3f" % (median(load, "real_time") / median(bare, "real_time")), 1.2,
                    "%d" % median(load, "pcm_bytes"), len(runs[load]), cpu, os.cpu_count(), load_before, load_after,
                    date])
print(open(out_path).read())
PY
