#!/usr/bin/env bash
# Runs the game stage and in-play screen benchmarks and writes bench/results/game_frame.csv.
#
#   bench/game_frame.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#
#   GAME_FRAME_REPETITIONS=n   processes per benchmark (default 5); the CSV gives the median
#                              of their medians, and the lowest and highest
#   GAME_FRAME_NO_CALLGRIND=1  skip the instruction counts
#
# Beside the times, callgrind counts the instructions of the measured part of one frame of
# Frame/50x40 and PlayScreen/daily (the same frames from the same board; the count does not
# move with the machine's load), and of one GameStage::BuildTower of BuildTower/50. PlayScreen/daily is held to 1.2 times Frame/50x40 in both.
#
# Headless on llvmpipe with LP_NUM_THREADS=2. The machine is shared: the load average before
# and after the runs goes into the CSV beside each row.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
repetitions=${GAME_FRAME_REPETITIONS:-5}
if [ ! -x "$build/bench/bench_game_frame" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGE_BUILD_TESTS=OFF
    cmake --build "$build" --target bench_game_frame assets
fi
bench=$build/bench/bench_game_frame
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export LP_NUM_THREADS=2

load_before=$(cut -d' ' -f1 /proc/loadavg)
names=$("$bench" --benchmark_list_tests 2>/dev/null | sed 's|/iterations.*||; s|/manual_time$||' | awk '!seen[$0]++')
runs=$(for r in $(seq "$repetitions"); do echo "$names"; done | shuf)
i=0
for name in $runs; do
    i=$((i + 1))
    "$bench" --benchmark_filter="^${name}(/|$)" --benchmark_out="$work/run.$i.json" \
        --benchmark_out_format=json > /dev/null
    echo "run $i: $name"
done
load_after=$(cut -d' ' -f1 /proc/loadavg)

# Instructions of the measured part of a frame: only the out-of-line frame function is
# collected. Frames 31 to 90 (a run of 90 less a run of 30), so that first-time work (glyphs
# drawn into the font atlas, pools growing) stays out.
count_instructions() {
    local function=$1 name=$2 frames=$3 out
    out=$work/callgrind.$function.$frames
    MESA_SHADER_CACHE_DISABLE=true GAME_FRAME_ITERATIONS=$frames valgrind --tool=callgrind \
        --toggle-collect="*${function}*" --callgrind-out-file="$out" \
        "$bench" --benchmark_filter="^${name}(/|$)" > /dev/null 2>&1
    awk '/^(summary|totals):/ {print $2; exit}' "$out" > "$work/count.$function.$frames"
    rm -f "$out"*
}

count_frame() {
    local name=$1 function=$2
    count_instructions "$function" "$name" 30 &
    count_instructions "$function" "$name" 90 &
    wait
    echo "$name $(( ($(cat "$work/count.$function.90") - $(cat "$work/count.$function.30")) / 60 ))" \
        > "$work/frame-count.$function"
}

: > "$work/counted.txt"
if [ -z "${GAME_FRAME_NO_CALLGRIND:-}" ] && command -v valgrind > /dev/null; then
    count_frame Frame/50x40 StageFrame &
    count_frame PlayScreen/daily PlayFrame &
    count_frame BuildTower/50 GameStage::BuildTower &
    wait
    cat "$work"/frame-count.* >> "$work/counted.txt"
fi

mkdir -p bench/results
python3 - "$work" bench/results/game_frame.csv "$load_before" "$load_after" <<'PY'
import csv, glob, json, os, statistics, sys
work, out_path, load_before, load_after = sys.argv[1:5]
counted = {}
for line in open(os.path.join(work, "counted.txt")):
    name, instructions = line.split()
    counted[name] = int(instructions)
runs, date = {}, ""
for path in sorted(glob.glob(os.path.join(work, "run.*.json"))):
    data = json.load(open(path))
    date = date or data["context"]["date"]
    for b in data["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration" and not b.get("error_occurred"):
            runs.setdefault(b["run_name"].split("/iterations")[0], []).append(b)
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "unknown")
# benchmark -> (measure, goal)
goals = {"Frame/50x40": ("frame_cpu_ms", 1.0), "BuildTower/50": ("build_us", 50.0)}
# The in-play screen is held to the bare stage's frame of this same run.
bare = [r["frame_cpu_ms"] for r in runs.get("Frame/50x40", []) if "frame_cpu_ms" in r]
if bare:
    goals["PlayScreen/daily"] = ("frame_cpu_ms", 1.2 * statistics.median(bare))
columns = ["frame_cpu_ms", "build_us", "draw_calls", "vertices", "monsters", "towers", "bullets", "floaters"]
with open(out_path, "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["benchmark", "measure", "median", "lowest", "highest", "goal", "verdict"] +
               ["median_" + c for c in columns] + ["instructions_per_frame", "instruction_goal", "instruction_verdict"] +
               ["repetitions", "cpu_model", "lp_num_threads", "cores", "load_before", "load_after", "date"])
    for name, reps in sorted(runs.items()):
        name = name.replace("/manual_time", "")
        measure, goal = goals.get(name, ("", None))
        values = [r[measure] for r in reps if measure in r]
        med = statistics.median(values) if values else float("nan")
        verdict = "" if goal is None else ("met" if med <= goal else "missed")
        extra = []
        for c in columns:
            vs = [r[c] for r in reps if c in r]
            extra.append("%.4g" % statistics.median(vs) if vs else "")
        instructions = counted.get(name)
        instruction_goal = None
        if name == "PlayScreen/daily" and "Frame/50x40" in counted:
            instruction_goal = 1.2 * counted["Frame/50x40"]
        extra += ["" if instructions is None else instructions,
                  "" if instruction_goal is None else "%d" % instruction_goal,
                  "" if instruction_goal is None or instructions is None else
                  ("met" if instructions <= instruction_goal else "missed")]
        w.writerow([name, measure, "%.4g" % med, "%.4g" % min(values), "%.4g" % max(values),
                    "" if goal is None else "%.4g" % goal, verdict] + extra +
                   [len(reps), cpu, os.environ.get("LP_NUM_THREADS", ""), os.cpu_count(), load_before,
                    load_after, date])
print(open(out_path).read())
PY
