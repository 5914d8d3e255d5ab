#!/usr/bin/env bash
# Runs the special-nodes benchmark and writes bench/results/special_nodes.csv.
#
#   bench/special_nodes.sh [BUILD_DIR]     BUILD_DIR: a Release build (default build/release)
#
#   SPECIAL_NODES_REPETITIONS=n   timed repetitions of every benchmark (default 7)
#   SPECIAL_NODES_NO_CALLGRIND=1  skip the instruction counts
#
# Headless on llvmpipe with LP_NUM_THREADS=2. Every (repetition, benchmark) pair runs in a
# process of its own, the pairs in random order, so both sides of each comparison meet the
# same spells of load on a shared machine. The CSV gives, per benchmark, the median of the
# repetitions' median times with their lowest and highest, the instructions of one iteration
# (callgrind, all threads: a longer run less a run of one, so start-up cancels out; the count
# does not move with the machine's load), and for each pair the ratio of the medians, and of
# the instructions, against its goal (clipped / unclipped <= 1.3, for a disc stencil and for one
# over the whole screen; render texture / bare <= 1.2).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
repetitions=${SPECIAL_NODES_REPETITIONS:-7}
if [ ! -x "$build/bench/bench_special_nodes" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGE_BUILD_TESTS=OFF
    cmake --build "$build" --target bench_special_nodes
fi
bench=$build/bench/bench_special_nodes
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

# Instructions in `frames` iterations of one benchmark.
count_instructions() {
    local name=$1 frames=$2 out
    out=$work/callgrind.$(echo "$name" | tr / _).$frames
    MESA_SHADER_CACHE_DISABLE=true SPECIAL_NODES_FRAMES=$frames valgrind --tool=callgrind \
        --callgrind-out-file="$out" "$bench" --benchmark_filter="^${name}/" > /dev/null 2>&1
    awk '/^(summary|totals):/ {print $2; exit}' "$out"
    rm -f "$out"*
}

: > "$work/counted.txt"
if [ -z "${SPECIAL_NODES_NO_CALLGRIND:-}" ] && command -v valgrind > /dev/null; then
    for name in $names; do
        one=$(count_instructions "$name" 1)
        more=$(count_instructions "$name" 5)
        echo "$name $(( (more - one) / 4 ))" >> "$work/counted.txt"
        echo "counted: $name"
    done
fi

mkdir -p bench/results
python3 - "$work" bench/results/special_nodes.csv "$load_before" "$load_after" <<'PY'
import csv, glob, json, os, statistics, sys
work, out_path, load_before, load_after = sys.argv[1:5]
runs, counters, date = {}, {}, ""
counted = {}
for line in open(os.path.join(work, "counted.txt")):
    name, instructions = line.split()
    counted[name] = int(instructions)
for path in sorted(glob.glob(os.path.join(work, "timed.*.json"))):
    timed = json.load(open(path))
    date = date or timed["context"]["date"]
    for b in timed["benchmarks"]:
        if b.get("run_type", "iteration") != "iteration":
            continue
        name = b["run_name"].split("/iterations")[0]
        runs.setdefault(name, []).append(b["median_ms"])
        counters[name] = (b.get("draw_calls"), b.get("vertices"))
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "unknown")
med = {name: statistics.median(values) for name, values in runs.items()}
pairs = [("Sprites/Clipped", "Sprites/Unclipped", 1.3), ("Sprites/ClippedWhole", "Sprites/Unclipped", 1.3),
         ("Save/RenderTexture", "Save/Bare", 1.2)]
with open(out_path, "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["benchmark", "median_ms", "lowest_ms", "highest_ms", "repetitions", "instructions", "draw_calls",
                "vertices", "against", "ratio", "instructions_ratio", "goal", "met", "cpu_model", "lp_num_threads",
                "cores", "load_before", "load_after", "date"])
    for name in sorted(runs):
        values = runs[name]
        draws, vertices = counters[name]
        pair = next((p for p in pairs if p[0] == name), None)
        ratio = med[name] / med[pair[1]] if pair and pair[1] in med else None
        iratio = (counted[name] / counted[pair[1]]
                  if pair and counted.get(name) and counted.get(pair[1]) else None)
        # The goals are of frame (or save) time; the instruction ratio shows the work behind it.
        met = ("yes" if ratio <= pair[2] else "NO") if ratio else ""
        w.writerow([name, "%.3f" % med[name], "%.3f" % min(values), "%.3f" % max(values), len(values),
                    counted.get(name, ""), "%g" % draws if draws is not None else "",
                    "%g" % vertices if vertices is not None else "", pair[1] if pair else "",
                    "%.3f" % ratio if ratio else "", "%.3f" % iratio if iratio else "", pair[2] if pair else "",
                    met, cpu, os.environ.get("LP_NUM_THREADS", ""), os.cpu_count(), load_before, load_after, date])
print(open(out_path).read())
PY
