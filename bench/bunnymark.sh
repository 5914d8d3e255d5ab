#!/usr/bin/env bash
# Runs the sprite benchmark ("bunnymark") and writes bench/results/bunnymark.csv.
#
#   bench/bunnymark.sh [BUILD_DIR]        BUILD_DIR: a Release build (default build/release)
#
# Two passes over the same program: a timed one (median milliseconds per frame, the engine's
# own draw-call and vertex counts), then one traced pass per benchmark with Mesa's gallium
# trace, which counts the draw calls and vertices that reach the driver for the engine and
# for SDL2 alike (2 frames each, no warm-up). Headless on llvmpipe with LP_NUM_THREADS=2.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/release}
if [ ! -x "$build/bench/bench_bunnymark" ] || [ ! -x "$build/bin/sheetpack" ]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DGE_BUILD_TESTS=OFF
    cmake --build "$build" --target bench_bunnymark sheetpack
fi
bench=$build/bench/bench_bunnymark
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY
export LP_NUM_THREADS=2 SDL_VIDEODRIVER=offscreen

"$bench" --benchmark_out="$work/timed.json" --benchmark_out_format=json

: > "$work/traced.txt"
for name in $(python3 -c 'import json,sys; [print(b["name"].split("/iterations")[0]) for b in json.load(open(sys.argv[1]))["benchmarks"]]' "$work/timed.json"); do
    BUNNYMARK_FRAMES=2 GALLIUM_TRACE="$work/trace.xml" "$bench" --benchmark_filter="^${name}/" > /dev/null
    draws=$(grep -c "method='draw_vbo'" "$work/trace.xml" || true)
    counts=$(grep -A6 "method='draw_vbo'" "$work/trace.xml" | grep -o "name='count'><uint>[0-9]*" | grep -o '[0-9]*$' | awk '{s += $1} END {print s + 0}')
    echo "$name $draws ${counts:-0}" >> "$work/traced.txt"
    rm -f "$work/trace.xml"
done

mkdir -p bench/results
python3 - "$work/timed.json" "$work/traced.txt" bench/results/bunnymark.csv <<'PY'
import csv, json, os, sys
timed = json.load(open(sys.argv[1]))
traced = {}
for line in open(sys.argv[2]):
    name, draws, vertices = line.split()
    traced[name] = (int(draws) / 2, int(vertices) / 2)  # two traced frames
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "unknown")
load = open("/proc/loadavg").read().split()[0]
with open(sys.argv[3], "w", newline="") as out:
    w = csv.writer(out)
    w.writerow(["renderer", "sprite_size", "sprites", "median_ms_per_frame", "draw_calls_per_frame",
                "vertices_per_frame", "engine_counted_draw_calls", "engine_counted_vertices", "cpu_model",
                "lp_num_threads", "cores", "load_average", "date"])
    date = timed["context"]["date"]
    for b in timed["benchmarks"]:
        name = b["name"].split("/iterations")[0]
        renderer, size, sprites = name.split("/")
        draws, vertices = traced.get(name, ("", ""))
        own_draws = b.get("draw_calls", -1)
        own_vertices = b.get("vertices", -1)
        w.writerow([renderer, size, sprites, "%.3f" % b["median_ms"], "%g" % draws, "%g" % vertices,
                    "%g" % own_draws if own_draws >= 0 else "", "%g" % own_vertices if own_vertices >= 0 else "",
                    cpu, os.environ.get("LP_NUM_THREADS", ""), os.cpu_count(), load, date])
print(open(sys.argv[3]).read())
PY
