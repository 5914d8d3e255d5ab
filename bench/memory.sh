#!/usr/bin/env bash
# Runs the memory benchmark and a heap profile of the same run of play; writes
# bench/results/memory.csv (peak resident sets: the game, a bare GL program, the game's own
# share; a Chinese run of the daily map with the screen tour's friends and with none) and
# bench/results/memory-heap.txt (the heap at its peak and its biggest holders).
#
#   bench/memory.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#   bench/memory.sh -h | --help        this text; nothing is built
#
#   MEMORY_FRAMES=n        frames of play (default 7200: two minutes at 60 a second)
#   MEMORY_REPETITIONS=n   processes per benchmark (default 5), in random order with the
#                          others'
#   MEMORY_NO_HEAPTRACK=1  skip the heap profile
#   Checked before anything is built: a count (n) that is not a whole number from 1 or a
#   flag set to other than 1 is one line and status 2.
#
# A peak moves between runs of the same build (the bare program's read 95.7 and 90.8 MB), by
# more than the goal's margin can be: each row gives the median of its runs with the lowest
# and the highest. The game's own share is the game's median less the bare program's, and
# its verdict is judged on the spread of both sides: "met" when the highest game less the
# lowest bare is within 80 MB, "missed" when the lowest game less the highest bare is over
# it, and "within noise" between the two, judged neither way. The Chinese runs (input script
# bench/chinese-play.txt) have no goal.
#
# Headless on llvmpipe with LP_NUM_THREADS=2; the load average before and after goes beside
# the row (peak memory does not move with load, but the run's length does not matter either)
# (~20 min).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_count MEMORY_FRAMES MEMORY_REPETITIONS
bench_flag MEMORY_NO_HEAPTRACK
if [ -z "${MEMORY_NO_HEAPTRACK:-}" ] && ! command -v heaptrack > /dev/null; then
    echo "bench/memory.sh: heaptrack is missing (scripts/setup installs it); MEMORY_NO_HEAPTRACK=1 skips the heap profile" >&2
    exit 1
fi
bench_prepare memory "$build" kolva assets
[ -x "$build/bin/kolva" ] || cmake --build "$build" --target kolva assets
[ -x "$build/bin/kolva" ] || { echo "bench/memory.sh: no $build/bin/kolva after the build" >&2; exit 1; }

bench_timed "${MEMORY_REPETITIONS:-5}" "$(bench_names)" run '(/|$)'

# Both files are written in $work and put in place together at the end: a run that fails
# leaves the last results as they were.
if [ -z "${MEMORY_NO_HEAPTRACK:-}" ]; then
    "$bench" --print-script > "$work/play.txt" || bench_failed "$bench --print-script" $?
    mkdir -p "$work/home"
    KOLVA_HOME=$work/home heaptrack -o "$work/heap" "$build/bin/kolva" --headless --play 4 --ads ready \
        --script "$work/play.txt" > /dev/null 2>&1 || bench_failed "heaptrack $build/bin/kolva" $?
    heaptrack_print -f "$work"/heap.* --print-peaks 1 --print-allocators 0 --print-temporary 0 \
        --print-leaks 0 --peak-limit 25 --sub-peak-limit 2 > "$work/peaks.txt" ||
        bench_failed "heaptrack_print" $?
    # The same peak, every allocation site, to sum it by the game's or engine's own call
    # that led to it (the driver's and libraries' frames carry no names).
    heaptrack_print -f "$work"/heap.* --print-peaks 1 --print-allocators 0 --print-temporary 0 \
        --print-leaks 0 --peak-limit 40 --sub-peak-limit 100000 > "$work/peaks-all.txt" ||
        bench_failed "heaptrack_print" $?
    { grep -E '^(peak heap memory consumption|peak RSS|total memory leaked)' "$work/peaks.txt" || true
      echo
      python3 - "$work/peaks-all.txt" <<'PY'
import collections, re, sys
# "N consumed over C calls from:" blocks, each a call stack, innermost first; the first
# frame of our own code names the holder.
units = {"": 1e-6, "K": 1e-3, "M": 1.0, "G": 1e3}
holders = collections.Counter()
current = None
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"^([0-9.]+)([KMG]?)B? consumed over \d+ calls from", line)
    if m:
        current = [float(m.group(1)) * units[m.group(2)], None]
        continue
    if line.startswith("  and ") or re.match(r"^[0-9.]+[KMG]?B? peak memory consumed", line):
        current = None
        continue
    frame = line.strip()
    if current and current[1] is None and line.startswith("    ") and "::" in frame and not frame.startswith("std::"):
        current[1] = frame.split("(")[0]
        holders[current[1]] += current[0]
print("HOLDERS AT THE PEAK (MB, by the first call of the game or engine on the stack)")
for name, mb in holders.most_common(25):
    print("%8.2f  %s" % (mb, name))
print()
PY
      sed -n '/^PEAK MEMORY CONSUMERS/,/^total runtime/p' "$work/peaks.txt"; } > "$work/memory-heap.txt"
fi

python3 - "$work" "$work/memory.csv" "$load_before" "$load_after" <<'PY'
import csv, os, statistics, sys
sys.path.insert(0, "bench")
from summary import cpu_model, load_runs
work, out_path, load_before, load_after = sys.argv[1:5]
runs, date = load_runs(work, "run")
GOAL = 80
def spread(values):
    return ["%.1f" % statistics.median(values), "%.1f" % min(values), "%.1f" % max(values)] if values else ["", "", ""]
with open(out_path, "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["benchmark", "game_mb", "game_lowest", "game_highest", "bare_mb", "bare_lowest", "bare_highest",
                "own_mb", "own_lowest", "own_highest", "goal_own_mb", "verdict", "runs", "frames", "cpu_model",
                "lp_num_threads", "load_before", "load_after", "date"])
    for name, reps in sorted(runs.items()):
        game = [r["game_mb"] for r in reps]
        bare = [r["bare_mb"] for r in reps if "bare_mb" in r]
        own = ["", "", ""]
        goal = verdict = ""
        if bare:
            # Each side's runs spread: the share's lowest and highest pair the sides' ends.
            low, high = min(game) - max(bare), max(game) - min(bare)
            own = ["%.1f" % (statistics.median(game) - statistics.median(bare)), "%.1f" % low, "%.1f" % high]
            goal, verdict = GOAL, "met" if high <= GOAL else "missed" if low > GOAL else "within noise"
        w.writerow([name] + spread(game) + spread(bare) + own +
                   [goal, verdict, len(reps), os.environ.get("MEMORY_FRAMES", "7200"), cpu_model(),
                    os.environ.get("LP_NUM_THREADS", ""), load_before, load_after, date])
print(open(out_path).read())
PY
mkdir -p bench/results
[ -n "${MEMORY_NO_HEAPTRACK:-}" ] || mv "$work/memory-heap.txt" bench/results/
mv "$work/memory.csv" bench/results/
