"""The CSV side of the benchmark scripts (bench/runner.sh runs the programs): reads the
Google Benchmark JSON files of the timed runs and writes one row per benchmark."""

import csv
import glob
import json
import os
import statistics


def cpu_model():
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            return line.split(":", 1)[1].strip()
    return "unknown"


def load_runs(work, prefix):
    """Every iteration row of the runs in WORK/PREFIX.*.json, by benchmark name (without its
    /iterations part), and the date of the first run."""
    runs, date = {}, ""
    for path in sorted(glob.glob(os.path.join(work, prefix + ".*.json"))):
        data = json.load(open(path))
        date = date or data["context"]["date"]
        for b in data["benchmarks"]:
            if b.get("run_type", "iteration") == "iteration" and not b.get("error_occurred"):
                runs.setdefault(b["run_name"].split("/iterations")[0], []).append(b)
    return runs, date


def read_counts(path):
    """NAME INSTRUCTIONS lines, as callgrind counts were noted."""
    counted = {}
    if os.path.exists(path):
        for line in open(path):
            name, instructions = line.split()
            counted[name] = int(instructions)
    return counted


def median_table(work, out_path, load_before, load_after, goals, columns, strip="", goal_format="%s",
                 extra_columns=(), extra=None, unjudged=()):
    """Per benchmark: the median of its measure over the repetitions, their lowest and highest,
    the goal and its verdict, then the median of each of COLUMNS. GOALS maps a benchmark to
    (measure, goal); EXTRA(name, reps) gives the values of EXTRA_COLUMNS. The goals of the
    benchmarks in UNJUDGED, which their instructions judge, are shown with the verdict
    "unjudged": the time of the same work moves with the machine's load (it has read "met" and
    "missed" at one load)."""
    runs, date = load_runs(work, "run")
    cpu = cpu_model()
    with open(out_path, "w", newline="") as out:
        w = csv.writer(out)
        w.writerow(["benchmark", "measure", "median", "lowest", "highest", "goal", "verdict"] +
                   ["median_" + c for c in columns] + list(extra_columns) +
                   ["repetitions", "cpu_model", "lp_num_threads", "cores", "load_before", "load_after", "date"])
        for name, reps in sorted(runs.items()):
            if strip:
                name = name.replace(strip, "")
            measure, goal = goals.get(name, ("", None))
            values = [r[measure] for r in reps if measure in r]
            med = statistics.median(values) if values else float("nan")
            verdict = "" if goal is None else "unjudged" if name in unjudged else "met" if med <= goal else "missed"
            medians = []
            for c in columns:
                vs = [r[c] for r in reps if c in r]
                medians.append("%.4g" % statistics.median(vs) if vs else "")
            w.writerow([name, measure, "%.4g" % med, "%.4g" % min(values), "%.4g" % max(values),
                        "" if goal is None else goal_format % goal, verdict] + medians +
                       (list(extra(name, reps)) if extra else []) +
                       [len(reps), cpu, os.environ.get("LP_NUM_THREADS", ""), os.cpu_count(), load_before,
                        load_after, date])
    print(open(out_path).read())
