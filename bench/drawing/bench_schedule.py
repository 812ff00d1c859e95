"""Benchmark of a drawing pass schedule (not a test: it prints figures).

Runs the three-pass example schedule (examples/drawing/schedule_3pass.toml, the default mesh
of the drawing step) in a temporary directory, REPEAT times, and prints per run the wall time
and the processor time (this process and its PLOVAR calls, user + system), and how it splits
between the PLOVAR calls and the host's work (mesh, the carried state, the table). Goal: under
a minute on one core.

  PYTHONPATH=. /usr/bin/python3 bench/drawing/bench_schedule.py [--host PROGRAM] [--lib LIB]
"""
import argparse
import os
import pathlib
import resource
import shutil
import tempfile
import time

from drawing import schedule_file
from drawing.cli import DEFAULT_HOST, DEFAULT_LIB
from drawing.schedule import run_schedule

TOP = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = TOP / "examples" / "drawing" / "schedule_3pass.toml"


def cpu(who):
    usage = resource.getrusage(who)
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default=DEFAULT_HOST)
    parser.add_argument("--lib", default=DEFAULT_LIB)
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    schedule = schedule_file.load(EXAMPLE)
    print(f"{EXAMPLE.name}: {len(schedule.passes)} passes, nr = {schedule.nr}")
    for k in range(args.repeat):
        folder = tempfile.mkdtemp(prefix="bench_schedule_")
        try:
            wall, own, calls = time.perf_counter(), cpu(resource.RUSAGE_SELF), \
                cpu(resource.RUSAGE_CHILDREN)
            run_schedule(schedule, folder, host=args.host, lib=args.lib)
            wall = time.perf_counter() - wall
            own, calls = cpu(resource.RUSAGE_SELF) - own, cpu(resource.RUSAGE_CHILDREN) - calls
        finally:
            shutil.rmtree(folder)
        print(f"run {k + 1}: wall {wall:.2f} s, processor {own + calls:.2f} s "
              f"(PLOVAR calls {calls:.2f} s, host {own:.2f} s)")


if __name__ == "__main__":
    os.environ.setdefault("PLOVAR_LIB", DEFAULT_LIB)
    main()
