"""Benchmark of the measured-curve reader (not a test: it prints figures).

Reads and reduces a record of 100 000 points as an instrument exports it (a metadata block,
tab-separated `Time (s)`, `Depth (nm)`, `Load (µN)`, loading, a hold at the largest load, an
unloading to a tenth, a drift hold and the unloading to the end, 1 % noise on the load): the
columns found, the segments told apart, the drift measured over its hold and removed, and both
branches binned to 50 points.  Goal: well under a second.  The best of the repeats is given in
wall time and in processor time of this process (a machine shared with other work makes the
wall time wait for a core).

  python bench/post/bench_measured_curve.py [--points 100000] [--repeat 5]
"""
import argparse
import pathlib
import tempfile
import time

import numpy as np

from post import measured_curve
from post.curve_reduction import left_out_text, reduce_record

K = 1.6e-4              # mN/nm²
P_TOP = 16.0            # mN
# The load schedule: times (s) and loads (mN) of its corners.
CORNERS_T = (0.0, 30.0, 40.0, 55.0, 85.0, 90.0)
CORNERS_P = (0.0, P_TOP, P_TOP, 0.1 * P_TOP, 0.1 * P_TOP, 0.0)


def write_record(path, points, seed=1):
    """A load-controlled record: P = K h² while loading, an elastic power law from the deepest
    point while unloading, 0.05 nm/s drift."""
    rng = np.random.default_rng(seed)
    t = np.linspace(0.0, CORNERS_T[-1], points)
    load = np.interp(t, CORNERS_T, CORNERS_P)
    h_m = np.sqrt(P_TOP / K)
    depth = np.where(t <= CORNERS_T[2], np.sqrt(load / K),
                     0.6 * h_m + 0.4 * h_m * (load / P_TOP) ** (1.0 / 1.5))
    depth = depth + 0.05 * t + 0.3 * rng.standard_normal(points)
    load = load * (1.0 + 0.01 * rng.standard_normal(points))
    head = "Indentation record\nTip:\tcone 70.3°\n\nTime (s)\tDepth (nm)\tLoad (µN)"
    np.savetxt(path, np.column_stack((t, depth, load * 1e3)), fmt="%.4f", delimiter="\t",
               header=head, comments="", encoding="utf-8")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--points", type=int, default=100000)
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="bench_curve_") as folder:
        path = pathlib.Path(folder) / "record.txt"
        write_record(path, args.points)
        walls, cpus = [], []
        for _ in range(args.repeat):
            wall, cpu = time.perf_counter(), time.process_time()
            record = measured_curve.read(path)
            curve = reduce_record(record, drift="hold")
            walls.append(time.perf_counter() - wall)
            cpus.append(time.process_time() - cpu)
    print(f"{len(record.depth)} points ({path.name}, {len(record.columns)} columns): "
          f"{len(curve.parts)} segments, drift {curve.drift.rate:.4f} nm/s, branches "
          + ", ".join(f"{b.name} {b.measured} -> {len(b.depth)}" for b in curve.branches))
    print(left_out_text(curve.left_out))
    print(f"read and reduce: best of {args.repeat}: {min(walls):.3f} s wall, "
          f"{min(cpus):.3f} s processor")


if __name__ == "__main__":
    main()
