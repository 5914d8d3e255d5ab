#!/usr/bin/env bash
# Runs bench_text (Release) and writes bench/results/text.csv: for each comparison of the
# engine with FreeType used by hand (an atlas fill against FT_Load_Char; the system font's
# bitmap of a 40-character Latin line, of a 17-character Chinese message drawn again and of
# 100 distinct Chinese messages each drawn once in turn, new text whose every glyph is new,
# each against two floors: FreeType rendering each glyph again at every draw, and FreeType's
# own cache, FTC_SBitCache, rendering a glyph once), the median time of nine processes of each
# side, the (repetition, benchmark) pairs in random order so that a busy machine weighs on
# both sides alike, and the instructions of one iteration of each side, which judge its goal
# (at most 1.3 x the floor's): the time of the same work moves with the machine's load (the
# atlas fill read "missed" at 2.11 x and "met" at 0.82 x in two runs in a row), so the time
# ratio is shown, unjudged. The relayout of a label, whose goal is a share of a frame (167 us,
# 500,000 instructions at three a nanosecond), is judged by its instructions too, its time
# shown as a share of a frame, unjudged (40 us at a load of 30). A system-font case that made a read
# call while it drew (on any side), or whose read calls could not be counted, fails the run:
# the read calls are counted in the timed runs (not under valgrind, whose own calls would count
# with them), and the column engine_read_calls says the engine's, 0.
#
#   bench/text.sh [BUILD_DIR]     default build/release
#   bench/text.sh -h | --help     this text; nothing is built
#
#   TEXT_NO_CALLGRIND=1   skip the instruction counts (their goals are then "unjudged")
#   Checked before anything is built: a flag set to other than 1 is one line and status 2.
#   Without it, a missing valgrind is one line and status 1 before anything is built, and a
#   count that fails, or finds no instructions a draw (its loop did not run), fails the run.
#
# The instructions of one iteration: callgrind counts two runs of a fixed number of iterations
# (TEXT_ITERATIONS), collecting only the function that draws (or fills) once, and the
# difference is divided by the iterations between them, so that the first draw (the faces
# opened) stays out. The 100 messages are counted over their first pass, iterations 2 to 100,
# each a message none of the sides has drawn before (the first, drawn by the floors' check,
# stays out); their timed runs are one pass each. Headless on llvmpipe with LP_NUM_THREADS=2
# (~8 min).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/runner.sh
bench_args "$@"
bench_flag TEXT_NO_CALLGRIND
bench_counts TEXT_NO_CALLGRIND
bench_prepare text "$build" assets
bench_timed 9 "$(bench_names)" run '(/|$)'

# NAME FUNCTION FEW MANY: "NAME INSTRUCTIONS" of one iteration into $work/iteration.NAME. A
# count that fails, or that finds no more instructions in the longer run (the case ran no
# loop), ends this subshell, and bench_wait the run, said once.
count_iteration() {
    local name=$1 function=$2 few=$3 many=$4 one more each
    one=$(bench_instructions TEXT_ITERATIONS "$few" "$name" --toggle-collect="*${function}*")
    more=$(bench_instructions TEXT_ITERATIONS "$many" "$name" --toggle-collect="*${function}*")
    each=$(((more - one) / (many - few)))
    [ "$each" -gt 0 ] ||
        bench_fail_once "valgrind --tool=callgrind $bench on $name counted $each instructions an iteration ($one in $few, $more in $many): its loop did not run"
    echo "$name $each" > "$work/iteration.$(echo "$name" | tr / _)"
}

: > "$work/counted.txt"
if [ -z "${TEXT_NO_CALLGRIND:-}" ]; then
    # Three counts at a time: the machine is shared, and a count does not move with its load.
    counting=()
    count_in_turn() {
        count_iteration "$@" &
        counting+=($!)
        if [ ${#counting[@]} -ge 3 ]; then
            bench_wait "${counting[0]}"
            counting=("${counting[@]:1}")
        fi
    }
    count_in_turn BM_AtlasFill_FreeType floorAtlasFill 1 3
    count_in_turn BM_AtlasFill_Engine engineAtlasFill 1 3
    for message in latin40 chinese_again chinese_100; do
        # The 100 messages within their first pass: a second would only hit the floor's cache.
        iterations="100 300"
        [ "$message" != chinese_100 ] || iterations="1 100"
        count_in_turn "BM_SystemText_FreeType/$message" floorTextDraw $iterations
        count_in_turn "BM_SystemText_CachedFreeType/$message" cachedTextDraw $iterations
        count_in_turn "BM_SystemText_Engine/$message" engineTextDraw $iterations
    done
    count_in_turn BM_Relayout_100Known relayout 100 300
    bench_wait "${counting[@]}"
    cat "$work"/iteration.* >> "$work/counted.txt"
fi

mkdir -p bench/results
python3 - "$work" bench/results/text.csv "$load_before" "$load_after" "${TEXT_NO_CALLGRIND:-}" <<'PY'
import csv, os, statistics, sys
sys.path.insert(0, "bench")
from summary import cpu_model, load_runs, read_counts
work, out_path, load_before, load_after, no_counts = sys.argv[1:6]
runs, date = load_runs(work, "run")
counted = read_counts(os.path.join(work, "counted.txt"))
med = {name: (statistics.median(r["real_time"] for r in reps), reps[0]["time_unit"]) for name, reps in runs.items()}
cpu = cpu_model()
rows = []
GOAL = 1.3
def fail(why):
    sys.exit("bench/text.sh: " + why + "; no figures written")
def read_calls(name):
    # Every timed run of a system-font case counted its read calls (0, or it failed already).
    reads = [r.get("read_calls") for r in runs[name]]
    if None in reads:
        fail(name + " did not count its read calls in a timed run")
    return reads
def ratio_row(name, engine, base):
    e, unit = med[engine]
    b, _ = med[base]
    ei, bi = counted.get(engine), counted.get(base)
    reads = read_calls(engine) + read_calls(base) if engine.startswith("BM_SystemText") else []
    if ei and bi:
        ir = ei / bi
        ratio, met = f"{ir:.2f}", "yes" if ir <= GOAL else "no"
    elif no_counts:
        ratio, met = "", "unjudged"
    else:
        fail(f"no instruction count of {engine if not ei else base}")
    rows.append([name, f"{e:.3f}", unit, f"{b:.3f}", f"{e / b:.2f}", ei or "", bi or "", ratio,
                 f"<= {GOAL}x FreeType's instructions", "instructions", met,
                 "%d" % max(read_calls(engine)) if reads else ""])
ratio_row("atlas fill: ASCII + 500 Chinese at 24 px", "BM_AtlasFill_Engine", "BM_AtlasFill_FreeType")
FLOORS = (("FreeType rendering every glyph again at every draw", "BM_SystemText_FreeType"),
          ("FreeType's cache (FTC_SBitCache)", "BM_SystemText_CachedFreeType"))
for what, message in (("40 characters (Latin and 2 Chinese)", "latin40"),
                      ("a Chinese message of 17 characters drawn again", "chinese_again"),
                      ("100 distinct Chinese messages of 12 characters each drawn once, every glyph new",
                       "chinese_100")):
    for floor, floor_case in FLOORS:
        ratio_row(f"system-font bitmap: {what}; against {floor}", "BM_SystemText_Engine/" + message,
                  f"{floor_case}/{message}")
# The relayout's goal, 0.01 of a 16.7 ms frame (167 us), in instructions at three a nanosecond;
# its time is shown as a share of a frame, unjudged.
RELAYOUT_GOAL = 500000
t, unit = med["BM_Relayout_100Known"]
us = t * {"ns": 1e-3, "us": 1, "ms": 1e3}[unit]
ri = counted.get("BM_Relayout_100Known")
if ri:
    met = "yes" if ri <= RELAYOUT_GOAL else "no"
elif no_counts:
    met = "unjudged"
else:
    fail("no instruction count of BM_Relayout_100Known")
rows.append(["relayout: 100 known characters; time as a share of a 16.7 ms frame", f"{t:.3f}", unit, "",
             f"{us / 16700:.4f}", ri or "", "", "", f"<= {RELAYOUT_GOAL} instructions (0.01 of a frame)",
             "instructions", met, ""])
with open(out_path, "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["benchmark", "engine_median", "unit", "freetype_median", "time_ratio", "engine_instructions",
                "freetype_instructions", "instruction_ratio", "goal", "judged_by", "met", "engine_read_calls",
                "cpu_model", "cores", "load_before", "load_after", "date"])
    for r in rows:
        w.writerow(r + [cpu, os.cpu_count(), load_before, load_after, date])
print(open(out_path).read())
PY
