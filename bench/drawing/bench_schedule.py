"""Benchmark of a drawing pass schedule (not a test: it prints figures).

Runs the three-pass example schedule (examples/drawing/schedule_3pass.toml, the default mesh
of the drawing step) in a temporary directory, REPEAT times, and prints per run the wall time
and the processor time (this process and its PLOVAR calls, user + system), and how it splits
between the PLOVAR calls and the host's work (mesh, the carried state, the table). Goal: under
a minute on one core.

  python bench/drawing/bench_schedule.py [--host PROGRAM] [--lib LIB]

(the programs found as fe2d.programs finds them unless given).
"""
import argparse
import pathlib
import resource
import shutil
import tempfile
import time

from drawing import schedule_file
from drawing.schedule import run_schedule
from fe2d import programs

TOP = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = TOP / "examples" / "drawing" / "schedule_3pass.toml"


def cpu(who):
    usage = resource.getrusage(who)
    return usage.ru_utime + usage.ru_stime


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host")
    parser.add_argument("--lib")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    args.host = programs.find(programs.HOST, args.host)
    args.lib = programs.find(programs.LIBRARY, args.lib)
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
    main()
