"""A measured record reduced to its branches: the drift and the depth offset removed, the holds,
the turns of the load and the points out of contact left out and counted by reason, and each
loading and unloading branch binned onto a grid of depths.

Binning takes a depth that does not increase on loading (noise near first contact, a wobble of
a nanometre) as it comes: the branch's depth range is cut into equal bins and every bin holding
measured points gives one point, the mean depth and mean load of its points, with their count.
"""
import csv
import math
import os
from dataclasses import dataclass, field

import numpy as np

from post.curve_segments import (HOLD, LOADING, UNLOADING, Drift, SegmentError, dissect, left_out,
                                 measured_drift)

POINTS_PER_BRANCH = 50
# Depth bins of a branch: beyond this a bin holds a fraction of a point of any instrument's
# record, and the grid only costs memory.
MAX_POINTS_PER_BRANCH = 10000
CSV_COLUMNS = ("branch", "depth_nm", "load_mN", "points")


@dataclass
class Branch:
    name: str               # "loading", "unloading", or with the cycle: "loading 2"
    kind: str
    cycle: int
    depth: np.ndarray       # nm, bin means
    load: np.ndarray        # mN, bin means
    counts: np.ndarray      # measured points in each bin
    measured: int           # measured points of the branch
    indices: np.ndarray = None  # indices of its measured points in the record, in order


@dataclass
class ReducedCurve:
    path: str
    parts: list             # the segments of the record
    cycles: int
    branches: list
    drift: Drift
    offset: float           # nm, subtracted from every depth
    holds: list             # (segment, mean load mN, duration s or None, depth change nm)
    left_out: dict = field(default_factory=dict)  # points in no branch: reason -> count


def bin_members(depth, points=POINTS_PER_BRANCH):
    """The bin of each point among `points` equal depth bins over the branch's range,
    numbered over the bins that hold points (from the shallowest), and the number of them."""
    low, high = float(depth.min()), float(depth.max())
    if high == low:
        return np.zeros(len(depth), dtype=int), 1
    at = np.minimum(((depth - low) / (high - low) * points).astype(int), points - 1)
    filled = np.bincount(at, minlength=points) > 0
    number = np.cumsum(filled) - 1
    return number[at], int(filled.sum())


def bin_branch(depth, load, points=POINTS_PER_BRANCH):
    """Mean depth, mean load and count of the points in each of `points` equal depth bins
    over the branch's range; bins without points are left out."""
    at, count = bin_members(depth, points)
    counts = np.bincount(at, minlength=count)
    mean_depth = np.bincount(at, weights=depth, minlength=count) / counts
    mean_load = np.bincount(at, weights=load, minlength=count) / counts
    return mean_depth, mean_load, counts


def reduce_record(record, points=POINTS_PER_BRANCH, drift=None, offset=0.0):
    """The reduced curve of a record (post.measured_curve.Record).  drift: a rate in nm/s,
    "hold" to measure it over the hold at low load, or None for none."""
    path = record.path
    if isinstance(points, bool) or not isinstance(points, int) \
            or not 1 <= points <= MAX_POINTS_PER_BRANCH:
        raise SegmentError(f"{path}: {points!r} points per branch: expected 1 .. "
                           f"{MAX_POINTS_PER_BRANCH} depth bins")
    _require_depth_change("depth offset", offset, "nm", record)
    if drift is not None and drift != "hold":
        duration = 0.0 if record.time is None else float(np.ptp(record.time))
        _require_depth_change("drift", drift, "nm/s", record, duration)
    if not np.any(record.load > 0.0):
        raise SegmentError(f"{path}: every load is zero or negative (largest "
                           f"{record.load.max():.4g} mN)")
    dissection = dissect(path, record.load, record.time, record.depth)
    parts = dissection.parts
    if drift == "hold":
        drift = measured_drift(path, record.depth, record.load, record.time, parts)
    elif drift is not None:
        if record.time is None:
            raise SegmentError(f"{path}: removing a drift of {drift:g} nm/s needs the time "
                               "column")
        drift = Drift(float(drift), 0.0, "given")
    else:
        drift = Drift(0.0, 0.0, "not corrected")
    depth = record.depth - offset
    if record.time is not None:
        depth = depth - drift.rate * (record.time - record.time[0])
    cycles = max(part.cycle for part in parts)
    branches = []
    for cycle in range(1, cycles + 1):
        for kind in (LOADING, UNLOADING):
            chosen = [p for p in parts if p.cycle == cycle and p.kind == kind]
            if not chosen:
                continue
            take = np.unique(np.concatenate([p.indices for p in chosen]))
            h, p, n = bin_branch(depth[take], record.load[take], points)
            if kind != LOADING:
                h, p, n = h[::-1], p[::-1], n[::-1]
            name = kind if cycles == 1 else f"{kind} {cycle}"
            branches.append(Branch(name, kind, cycle, h, p, n, len(take), take))
    holds = [(part, float(record.load[part.first:part.stop].mean()),
              None if record.time is None else
              float(record.time[part.stop - 1] - record.time[part.first]),
              float(depth[part.stop - 1] - depth[part.first]))
             for part in parts if part.kind == HOLD]
    return ReducedCurve(path, parts, cycles, branches, drift, float(offset), holds,
                        left_out(record.load, dissection))


def left_out_text(counts):
    """The points in no branch with their reasons (ReducedCurve.left_out):
    "Left out of the branches: 12 points (hold 10, turn of the load 2)"."""
    total = sum(counts.values())
    if not total:
        return "Left out of the branches: none"
    reasons = ", ".join(f"{reason} {count}" for reason, count in counts.items())
    return f"Left out of the branches: {total} point{'s' if total > 1 else ''} ({reasons})"


def _require_depth_change(item, value, unit, record, duration=1.0):
    """A depth offset (nm) or drift rate (nm/s, over the record's duration) is a finite
    number that moves the depths by less than the record's largest depth: beyond it the
    record holds no indent, and the value is a typing or unit error."""
    limit = float(np.max(np.abs(record.depth)))
    if isinstance(value, bool) or not isinstance(value, (int, float)) \
            or not math.isfinite(value):
        raise SegmentError(f"{record.path}: the {item} {value!r} {unit} is not a finite number")
    if abs(value) * duration >= limit:
        over = f" over the record's {duration:.4g} s" if unit == "nm/s" else ""
        raise SegmentError(f"{record.path}: the {item} of {value:g} {unit} moves the depths by "
                           f"{abs(value) * duration:.4g} nm{over}, not less than the record's "
                           f"largest depth of {limit:.4g} nm")


def write_csv(path, curve):
    """The reduced branches, one row per bin.  Written beside the target and moved onto it,
    so that a write that fails leaves an earlier file of that name whole."""
    partial = f"{path}.partial"
    try:
        with open(partial, "w", newline="", encoding="utf-8") as stream:
            writer = csv.writer(stream)
            writer.writerow(CSV_COLUMNS)
            for branch in curve.branches:
                for h, p, n in zip(branch.depth, branch.load, branch.counts):
                    writer.writerow((branch.name, f"{h:.6g}", f"{p:.6g}", int(n)))
        os.replace(partial, path)
    except BaseException:
        if os.path.exists(partial):
            os.unlink(partial)
        raise
