#!/usr/bin/env bash
# Runs the frame benchmark and writes bench/results/frame.csv.
#
#   bench/frame.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#
#   FRAME_REPETITIONS=n   timed repetitions of every benchmark (default 7)
#   FRAME_NO_CALLGRIND=1  skip the instruction counts
#
# Headless on llvmpipe with LP_NUM_THREADS=2. Every (repetition, benchmark) pair runs in a
# process of its own, the pairs in random order, so the bare frame and the Director's meet the
# same spells of load on a shared machine. The CSV gives, per benchmark, the median of the
# repetitions' median wall and CPU times with the lowest and highest wall time, and the
# instructions of one frame (callgrind, all threads: a longer run less a run of one frame, so
# start-up cancels out; the count does not move with the machine's load). The load average
# before and after goes beside each row. Each row's ratios are against Frame/Bare; the goal is
# Frame/EmptyScene at most 1.3 x Frame/Bare in time and in instructions.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
repetitions=${FRAME_REPETITIONS:-7}
if [ ! -x "$build/bench/bench_frame" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGE_BUILD_TESTS=OFF
    cmake --build "$build" --target bench_frame
fi
bench=$build/bench/bench_frame
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export LP_NUM_THREADS=2

load_before=$(cut -d' ' -f1 /proc/loadavg)
names=$("$bench" --benchmark_list_tests 2>/dev/null | sed 's|/iterations.*||' | awk '!seen[$0]++')
runs=$(for r in $(seq "$repetitions"); do echo "$names"; done | shuf)
i=0
for name in $runs; do
    i=$((i + 1))
    "$bench" --benchmark_filter="^${name}/" --benchmark_out="$work/timed.$i.json" \
        --benchmark_out_format=json > /dev/null
    echo "timed $i: $name"
done
load_after=$(cut -d' ' -f1 /proc/loadavg)

# Instructions in `frames` frames of one benchmark.
count_instructions() {
    local name=$1 frames=$2 out
    out=$work/callgrind.$(echo "$name" | tr / _).$frames
    # Mesa's shader disk cache off: whichever run compiled a shader first would pay for it.
    MESA_SHADER_CACHE_DISABLE=true FRAME_FRAMES=$frames valgrind --tool=callgrind \
        --callgrind-out-file="$out" "$bench" --benchmark_filter="^${name}/" > /dev/null 2>&1
    awk '/^(summary|totals):/ {print $2; exit}' "$out"
    rm -f "$out"*
}

count_frame() {
    local name=$1 one more
    one=$(count_instructions "$name" 1)
    more=$(count_instructions "$name" 9)
    echo "$name $(( (more - one) / 8 ))" > "$work/counted.$(echo "$name" | tr / _)"
}

: > "$work/counted.txt"
if [ -z "${FRAME_NO_CALLGRIND:-}" ] && command -v valgrind > /dev/null; then
    for name in $names; do count_frame "$name" & done
    wait
    cat "$work"/counted.*_* >> "$work/counted.txt"
fi

mkdir -p bench/results
python3 - "$work" bench/results/frame.csv "$load_before" "$load_after" <<'PY'
import csv, glob, json, os, statistics, sys
work, out_path, load_before, load_after = sys.argv[1:5]
counted = {}
for line in open(os.path.join(work, "counted.txt")):
    name, instructions = line.split()
    counted[name] = int(instructions)
runs, date = {}, ""
for path in sorted(glob.glob(os.path.join(work, "timed.*.json"))):
    timed = json.load(open(path))
    date = date or timed["context"]["date"]
    for b in timed["benchmarks"]:
        if b.get("run_type", "iteration") == "iteration" and not b.get("error_occurred"):
            runs.setdefault(b["run_name"].split("/iterations")[0], []).append(b)
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "unknown")
order = ["Frame/Bare", "Frame/EmptyScene", "Frame/ColourLayer", "Frame/Sprites100"]
rows = {}
for name, reps in runs.items():
    rows[name] = (statistics.median(r["median_ms"] for r in reps), statistics.median(r["cpu_ms"] for r in reps),
                  min(r["median_ms"] for r in reps), max(r["median_ms"] for r in reps), len(reps),
                  reps[0].get("draw_calls", 0), counted.get(name))
bare = rows.get("Frame/Bare")
ratio = lambda a, b: "%.2f" % (a / b) if a is not None and b else ""
with open(out_path, "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["benchmark", "median_ms_per_frame", "median_cpu_ms_per_frame", "lowest_ms", "highest_ms",
                "repetitions", "draw_calls", "instructions_per_frame", "time_vs_bare", "instructions_vs_bare",
                "goal", "cpu_model", "lp_num_threads", "cores", "load_before", "load_after", "date"])
    for name in sorted(rows, key=lambda n: order.index(n) if n in order else len(order)):
        ms, cpu_ms, lo, hi, n, draws, ins = rows[name]
        goal = "<= 1.3 x bare" if name == "Frame/EmptyScene" else ""
        w.writerow([name, "%.3f" % ms, "%.3f" % cpu_ms, "%.3f" % lo, "%.3f" % hi, n, "%g" % draws,
                    ins if ins is not None else "", ratio(ms, bare[0] if bare else None),
                    ratio(ins, bare[6] if bare else None), goal, cpu, os.environ.get("LP_NUM_THREADS", ""),
                    os.cpu_count(), load_before, load_after, date])
print(open(out_path).read())
PY
