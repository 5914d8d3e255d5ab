#!/usr/bin/env bash
# Runs the game stage and in-play screen benchmarks and writes bench/results/game_frame.csv.
#
#   bench/game_frame.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#   bench/game_frame.sh -h | --help        this text; nothing is built
#
#   GAME_FRAME_REPETITIONS=n   processes per benchmark (default 5); the CSV gives the median
#                              of their medians, and the lowest and highest
#   GAME_FRAME_NO_CALLGRIND=1  skip the instruction counts (the goals they judge then have
#                              no verdict)
#   Checked before anything is built: a count (n) that is not a whole number from 1 or a
#   flag set to other than 1 is one line and status 2; the counts wanted and no valgrind to
#   take them, one line and status 1.
#
# Beside the times, callgrind counts the instructions of the measured part of one frame of
# Frame/50x40 and PlayScreen/daily (the same frames from the same board; the count does not
# move with the machine's load), and of one GameStage::BuildTower of BuildTower/50 and of
# BuildTowerBeside/50. PlayScreen/daily is held to 1.2 times Frame/50x40, a build to 50 us and
# 150,000 instructions. A goal with an instruction count is judged by its instructions: the
# time of the same work moves with the machine's load (the same frames read 1.153 x and
# 1.313 x the stage's in two runs; a build, 42.6 k instructions in both, 23.7 us and 51.8 us),
# so the verdict of its time is "unjudged".
#
# Headless on llvmpipe with LP_NUM_THREADS=2. The machine is shared: the load average before
# and after the runs goes into the CSV beside each row.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_count GAME_FRAME_REPETITIONS
bench_flag GAME_FRAME_NO_CALLGRIND
bench_counts GAME_FRAME_NO_CALLGRIND
bench_prepare game_frame "$build" assets
bench_timed "${GAME_FRAME_REPETITIONS:-5}" "$(bench_names /manual_time)" run '(/|$)'

# Instructions of the measured part of a frame: only the out-of-line frame function is
# collected. Frames 31 to 90 (a run of 90 less a run of 30), so that first-time work (glyphs
# drawn into the font atlas, pools growing) stays out.
count_frame() {
    local name=$1 function=$2 tag counting=()
    tag=${name//\//_}
    bench_instructions GAME_FRAME_ITERATIONS 30 "$name" --toggle-collect="*${function}*" \
        > "$work/count.$tag.30" &
    counting+=($!)
    bench_instructions GAME_FRAME_ITERATIONS 90 "$name" --toggle-collect="*${function}*" \
        > "$work/count.$tag.90" &
    counting+=($!)
    bench_wait "${counting[@]}"
    echo "$name $(( ($(cat "$work/count.$tag.90") - $(cat "$work/count.$tag.30")) / 60 ))" \
        > "$work/frame-count.$tag"
}

: > "$work/counted.txt"
if [ -z "${GAME_FRAME_NO_CALLGRIND:-}" ]; then
    counting=()
    count_frame Frame/50x40 StageFrame &
    counting+=($!)
    count_frame PlayScreen/daily PlayFrame &
    counting+=($!)
    count_frame BuildTower/50 GameStage::BuildTower &
    counting+=($!)
    count_frame BuildTowerBeside/50 GameStage::BuildTower &
    counting+=($!)
    bench_wait "${counting[@]}"
    cat "$work"/frame-count.* >> "$work/counted.txt"
fi

mkdir -p bench/results
python3 - "$work" bench/results/game_frame.csv "$load_before" "$load_after" <<'PY'
import os, statistics, sys
sys.path.insert(0, "bench")
from summary import load_runs, median_table, read_counts
work = sys.argv[1]
counted = read_counts(os.path.join(work, "counted.txt"))
runs, _ = load_runs(work, "run")
# benchmark -> (measure, goal)
goals = {"Frame/50x40": ("frame_cpu_ms", 1.0), "BuildTower/50": ("build_us", 50.0),
         "BuildTowerBeside/50": ("build_us", 50.0)}
# The in-play screen is held to the bare stage's frame of this same run (by instructions).
bare = [r["frame_cpu_ms"] for r in runs.get("Frame/50x40", []) if "frame_cpu_ms" in r]
if bare:
    goals["PlayScreen/daily"] = ("frame_cpu_ms", 1.2 * statistics.median(bare))
columns = ["frame_cpu_ms", "build_us", "draw_calls", "vertices", "monsters", "towers", "bullets", "floaters"]

def instructions(name, reps):
    count = counted.get(name)
    goal = 1.2 * counted["Frame/50x40"] if name == "PlayScreen/daily" and "Frame/50x40" in counted else None
    if name.startswith("BuildTower"):
        goal = 150000  # instructions a build
    return ["" if count is None else count, "" if goal is None else "%d" % goal,
            "" if goal is None or count is None else ("met" if count <= goal else "missed")]

median_table(*sys.argv[1:5], goals, columns, strip="/manual_time", goal_format="%.4g",
             extra_columns=["instructions_per_frame", "instruction_goal", "instruction_verdict"],
             extra=instructions, unjudged=["PlayScreen/daily", "BuildTower/50", "BuildTowerBeside/50"])
PY
