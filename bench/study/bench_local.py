"""Benchmark of the local executor of the study runner (not a test: it prints figures).

1. Speed-up: 8 cases of the indentation example (its own grid, the coating's yield stress
   varied) run by the study with --jobs 2, against the same 8 runs of kestriva one after
   another in directories of their own.  The goal on 2 cores: the study takes at most 60 % of
   the serial time.
2. Runner overhead per case: studies of 8 and of 32 tiny cases with one job at a time, against
   the same runs of kestriva one after another; the difference is everything but the program
   (worker start, case files, completion record, post-processing of the case).  Its growth
   from 8 to 32 cases is the overhead per case; what is left at 8 cases is the start of the
   run (loading the runner and the worker server).  Goal: below 0.2 s per case.  Wall time on a machine shared with other work counts the waiting for a
   core too, so the figure is also given in processor time (runner, workers and programs,
   user + system).

  /usr/bin/python3 bench/study/bench_local.py [--kestriva build/kestriva/kestriva] [--repeat 1]
"""
import argparse
import os
import resource
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

TOP = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(TOP))

from post import inpdat  # noqa: E402
from study import run_cases  # noqa: E402

EXAMPLE = TOP / "examples" / "indentation" / "inp.dat"
TINY = {"nPeriod": 2, "nyLayer1": 2, "nyLayer2": 2, "Width": 0.003, "nx": 8, "nxFine": 5,
        "fineFrac": 0.5, "nLoad": 2, "nStep": 6, "kUnload": 3, "dLoad.1": 0.0003,
        "dLoad.2": -0.0003}
SIG1 = [3000.0 + 250.0 * i for i in range(8)]
MANY = [3000.0 + 62.5 * i for i in range(32)]


def cpu_seconds():
    """Processor time of this process and of every process it (or a descendant) waited for."""
    own = resource.getrusage(resource.RUSAGE_SELF)
    waited = resource.getrusage(resource.RUSAGE_CHILDREN)
    return own.ru_utime + own.ru_stime + waited.ru_utime + waited.ru_stime


def serial(exe, base, root, values=SIG1):
    """Wall and processor time of the cases run one after another by hand."""
    start, cpu = time.perf_counter(), cpu_seconds()
    for i, sig1 in enumerate(values):
        folder = root / f"serial_{i}"
        folder.mkdir()
        inpdat.write(dict(base, **{"material2.sig1": sig1}), folder / "inp.dat")
        subprocess.run([exe], cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       check=True)
    return time.perf_counter() - start, cpu_seconds() - cpu


def study(exe, base, root, name, jobs, values=SIG1):
    """Wall and processor time of the cases run by the study runner (its worker server, the
    workers and the programs included)."""
    start, cpu = time.perf_counter(), cpu_seconds()
    records = run_cases(root / name, "kestriva", base,
                        [{"material2.sig1": sig1} for sig1 in values], jobs=jobs,
                        progress=False, programs={"kestriva": exe})
    elapsed = (time.perf_counter() - start, cpu_seconds() - cpu)
    failed = [r for r in records if r["status"] != "ok"]
    if failed:
        raise SystemExit(f"bench: case {failed[0]['hash']} failed: {failed[0]['message']}")
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestriva", default=str(TOP / "build" / "kestriva" / "kestriva"))
    parser.add_argument("--repeat", type=int, default=1, help="repetitions (best is kept)")
    args = parser.parse_args()
    exe = os.path.abspath(args.kestriva)
    example = inpdat.read(EXAMPLE)
    tiny = dict(example, **TINY)
    best = {}
    for _ in range(args.repeat):
        root = pathlib.Path(tempfile.mkdtemp(prefix="bench_study_"))
        (root / "tiny").mkdir()
        (root / "many").mkdir()
        try:
            figures = {
                "example serial": serial(exe, example, root),
                "example study --jobs 2": study(exe, example, root, "example2", 2),
                "tiny serial": serial(exe, tiny, root / "tiny"),
                "tiny study --jobs 1": study(exe, tiny, root, "tiny1", 1),
                "tiny x32 serial": serial(exe, tiny, root / "many", MANY),
                "tiny x32 study --jobs 1": study(exe, tiny, root, "many1", 1, MANY),
            }
        finally:
            shutil.rmtree(root, ignore_errors=True)
        for key, value in figures.items():
            best[key] = min(best.get(key, value), value)
    print(f"machine: {os.cpu_count()} cores, load average "
          f"{' '.join(f'{x:.1f}' for x in os.getloadavg())}")
    for key, (wall, cpu) in best.items():
        print(f"  {key:<24} {wall:8.2f} s wall {cpu:8.2f} s processor")
    ratio = best["example study --jobs 2"][0] / best["example serial"][0]
    print(f"local executor, --jobs 2: {ratio:.0%} of the serial time (goal: at most 60 %)")
    for k, kind in ((0, "wall"), (1, "processor")):
        few = best["tiny study --jobs 1"][k] - best["tiny serial"][k]
        many = best["tiny x32 study --jobs 1"][k] - best["tiny x32 serial"][k]
        per_case = (many - few) / (len(MANY) - len(SIG1))
        print(f"runner overhead ({kind} time): {per_case:.3f} s per case (goal: below 0.2 s), "
              f"{few - len(SIG1) * per_case:.2f} s once per run")


if __name__ == "__main__":
    main()
