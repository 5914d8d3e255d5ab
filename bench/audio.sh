#!/usr/bin/env bash
# Runs bench_audio (Release) and writes bench/results/audio.csv: per sound, the median time of
# the bare libmpg123 decode and of the engine's effect load, and their ratio (goal <= 1.2).
#
#   bench/audio.sh [BUILD_DIR]      default build/release
#   bench/audio.sh -h | --help      this text; nothing is built
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_audio assets >/dev/null
# The program's own messages are kept out of the figures, so its absence and its failure are
# said here.
[ -x "$build/bench/bench_audio" ] || { echo "bench/audio.sh: no $build/bench/bench_audio after the build" >&2; exit 1; }
raw=$(mktemp)
trap 'rm -f "$raw"' EXIT
"$build/bench/bench_audio" --benchmark_repetitions=15 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null >"$raw" ||
  { echo "bench/audio.sh: $build/bench/bench_audio failed (status $?)" >&2; exit 1; }
cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')
date=$(date -Iseconds)
load=$(cut -d' ' -f1 /proc/loadavg)
out=bench/results/audio.csv
echo "sound,bare_decode_median_us,effect_load_median_us,ratio,goal,pcm_bytes,cpu_model,cores,load_average,date" >"$out"
sounds=(207.mp3 208.mp3 101.mp3)
for i in 0 1 2; do
  bare=$(grep "^\"BM_BareMpg123Decode/${i}_median\"" "$raw" | cut -d, -f4)
  load_us=$(grep "^\"BM_EngineEffectLoad/${i}_median\"" "$raw" | cut -d, -f4)
  bytes=$(grep "^\"BM_EngineEffectLoad/${i}_median\"" "$raw" | awk -F, '{print $NF}')
  ratio=$(awk -v a="$load_us" -v b="$bare" 'BEGIN { printf "%.3f", a / b }')
  echo "${sounds[$i]},$bare,$load_us,$ratio,1.2,$bytes,\"$cpu\",$(nproc),$load,$date" >>"$out"
done
cat "$out"
