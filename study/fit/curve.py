"""Load-depth curves of the inverse analysis: the measured record reduced to its branches, the
simulated curve of a kestriva case, and the residuals between them.

The measured record is read and reduced by the one reader of measured curves
(post.measured_curve, post.curve_segments, post.curve_reduction): its columns and units, its
segments (loading, holds, unloading, by load-unload cycle), the thermal drift and a fixed depth
offset removed, and each branch binned onto a grid of depths.  The fit compares the binned
points; the holds are left out.  Depths are handled in um and loads in mN inside the fit (the
units of the run log's readers).

The depth zero of the record may be fitted: an offset h0 (nm) subtracted from the measured
depths.  The simulated curve does not depend on it, so trying another h0 costs no kestriva run:
the shifted measured points are compared with the simulated branches by interpolation.  The
loading stages run to the depths the record reaches with the start value of h0; where a
point lies deeper, the load goes on from the stage's end as the square of the depth; an
unloading that starts from another depth than the simulated one is taken from the simulated
unloading moved to that depth (moved_unloading): its peak load follows the simulated loading,
its stiffness grows with the depth.
"""
import math
from dataclasses import dataclass

import numpy as np

from post import measured_curve
from post.curve import branch_points
from post.curve_reduction import reduce_record
from post.curve_segments import LOADING, SegmentError, UNLOADING
from post.kestriva_files import RunFileError, classify_rows, read_inp, read_log

MIN_LOADING_POINTS = 5
# Raw points before an unloading whose mean depth is the depth it starts from (fewer on a
# sparse record, where one point is one step of the curve).
START_POINTS = 5
# Residual of a measured point the simulated branch does not reach, and of every point of a
# case that failed.  Residuals of a usable simulation stay well below 1; those of an absurd one
# are cut at CAP, so that a failed case is never better than any case that ran.
PENALTY = 10.0
CAP = 5.0
# um: a simulated branch reaches a measured depth this close beyond its end (the depths of the
# run log are printed to a few digits; a stage scheduled to the deepest measured point may end
# a rounding short of it).
REACH_TOLERANCE = 1e-4


class CurveError(Exception):
    """A measured curve that cannot be used; the message names the file and the item."""


@dataclass
class Branch:
    name: str               # loading, unloading, or with the cycle: "loading 2"
    kind: str               # loading or unloading
    cycle: int              # from 1
    depth: np.ndarray       # um, bin means (after the drift and a fixed offset are removed)
    load: np.ndarray        # mN, bin means
    counts: np.ndarray      # measured points in each bin
    start: float            # um: loading, the deepest bin; unloading, the depth it starts from
    raw_load: np.ndarray    # mN, the measured loads of the branch in record order


@dataclass
class MeasuredCurve:
    path: str
    branches: list          # Branch, in the order of the record
    reduced: object         # post.curve_reduction.ReducedCurve: segments, holds, drift
    depth: np.ndarray       # um, every measured point (drift and fixed offset removed)
    load: np.ndarray        # mN, every measured point
    depth_unit: str         # as the file (or the fit file) gives it
    load_unit: str
    columns: str            # the columns taken, for the report

    @property
    def cycles(self):
        return max(b.cycle for b in self.branches)

    @property
    def h_max(self):
        return max(float(b.depth.max()) for b in self.branches if b.kind == LOADING)

    @property
    def p_max(self):
        return max(float(b.load.max()) for b in self.branches)

    @property
    def points(self):
        return sum(len(b.depth) for b in self.branches)

    def has_unloading(self):
        return any(b.kind == UNLOADING for b in self.branches)

    def of_kind(self, kind):
        return [b for b in self.branches if b.kind == kind]


def load_factor(unit):
    """mN per load unit, for units as the reader knows them (uN, µN, mN, N)."""
    return measured_curve.LOAD_UNITS[unit.lower()]


def depth_factor(unit):
    """nm per depth unit."""
    return measured_curve.DEPTH_UNITS[unit.lower()]


def read_measured(path, *, depth=None, load=None, time=None, depth_unit="", load_unit="",
                  time_unit="s", skip=0, points=50, drift=None, offset=0.0):
    """The measured curve of a record: read and reduced by the reader of measured curves.
    drift: a rate (nm/s), "hold" to measure it over the hold at low load, or None; offset: a
    fixed depth offset (nm) subtracted from the depths."""
    try:
        record = measured_curve.read(path, depth, load, time, skip, depth_unit, load_unit,
                                     time_unit)
        reduced = reduce_record(record, points, drift, offset)
    except (measured_curve.MeasuredCurveError, SegmentError) as error:
        raise CurveError(str(error)) from None
    depth_nm = record.depth - offset
    if record.time is not None:
        depth_nm = depth_nm - reduced.drift.rate * (record.time - record.time[0])
    branches = []
    for part in reduced.branches:
        take = np.concatenate([np.arange(p.first, p.stop) for p in reduced.parts
                               if p.cycle == part.cycle and p.kind == part.kind])
        if part.kind == LOADING:
            start = float(part.depth.max())
        else:
            # The unloading starts where the segment before it (the loading or a hold) ends.
            count = max(1, min(START_POINTS, len(take) // 50))
            start = float(np.mean(depth_nm[max(take[0] - count, 0):max(take[0], 1)]))
        branches.append(Branch(part.name, part.kind, part.cycle, part.depth / 1000.0,
                               part.load, part.counts, start / 1000.0, record.load[take]))
    curve = MeasuredCurve(str(path), branches, reduced, depth_nm / 1000.0, record.load,
                          record.columns["depth"].unit, record.columns["load"].unit,
                          ", ".join(f"{c.role} {c.name or c.index + 1!r} ({c.unit})"
                                    for c in record.columns.values()))
    _check(curve)
    return curve


def _check(curve):
    loading = curve.branches[0]
    if loading.kind != LOADING:
        raise CurveError(f"{curve.path}: the record starts with an unloading; a fit needs the "
                         "loading from first contact")
    if len(loading.depth) < MIN_LOADING_POINTS:
        raise CurveError(f"{curve.path}: the loading branch holds {len(loading.depth)} points on "
                         f"its depth grid; at least {MIN_LOADING_POINTS} are needed")
    if loading.load.max() <= 0.0:
        raise CurveError(f"{curve.path}: no load of the loading branch is positive")


# ---------------------------------------------------------------------------------------------
# The simulated curve of a case

@dataclass
class SimulatedBranch:
    kind: str
    depth: np.ndarray        # um
    load: np.ndarray         # mN
    lifted_off: bool = False  # an unloading stage that ended because the indenter lost contact


def read_simulated(run_dir):
    """The branches of the stages of a case: the loading of stage 1 from the unloaded surface,
    each unloading from its deepest point, each reloading from where its stage starts."""
    notes = []
    run = read_inp(f"{run_dir}/inp.dat")
    stages = classify_rows(read_log(f"{run_dir}/log.txt", notes), run, notes)
    if not stages or not stages[0].loading or not stages[0].rows:
        raise RunFileError(f'{run_dir}/log.txt holds no loading step' +
                           (f" ({'; '.join(notes)})" if notes else ""))
    out = []
    for stage in stages:
        limit = run.n_step if stage.loading else run.k_unload * run.n_step
        if stage.loading and len(stage.rows) < limit:
            raise RunFileError(f"{run_dir}/log.txt: loading stage {stage.number} stopped after "
                               f"{len(stage.rows)} of {run.n_step} steps")
        depth, load = branch_points(stage)
        if stage.loading and out and out[-1].kind == UNLOADING:
            # A reloading stage goes on from the peak of the unloading before it.
            depth = np.concatenate(([out[-1].depth[0]], depth))
            load = np.concatenate(([out[-1].load[0]], load))
        # An unloading stage that ends before its step limit ended because the indenter
        # lifted off.
        lifted = not stage.loading and stage.end_row is not None and len(stage.rows) < limit
        out.append(SimulatedBranch(LOADING if stage.loading else UNLOADING, depth, load,
                                   lifted))
    return out


def _interpolate(depth_sim, load_sim, depth):
    """Simulated load at the depths; NaN where the branch does not reach."""
    order = np.argsort(depth_sim, kind="stable")
    h, p = depth_sim[order], load_sim[order]
    out = np.interp(depth, h, p)
    out[(depth < h[0] - REACH_TOLERANCE) | (depth > h[-1] + REACH_TOLERANCE)] = math.nan
    return out


def moved_unloading(unloading, loading, start):
    """The simulated unloading taken to start from the depth `start` (um) instead of its own
    peak H: its peak load follows the simulated loading to `start` (the ratio r of the loads;
    beyond the loading's end P ~ h², as a conical indent grows) and the contact stiffness grows
    with the depth, so loads are times r and depths below the peak times q = r H / start:
    h -> start - (H - h) q.  For a self-similar indent (P ~ h²) this is the scaling of depths
    by s = start/H and loads by s²."""
    peak, top = float(unloading.depth[0]), float(unloading.load[0])
    if loading is not None and start <= float(loading.depth.max()):
        order = np.argsort(loading.depth, kind="stable")
        ratio = float(np.interp(start, loading.depth[order], loading.load[order])) / top
    else:
        ratio = (start / peak) ** 2
    q = ratio * peak / start
    return start - (peak - unloading.depth) * q, unloading.load * ratio


def _unloading_at(start, sim, loading, depth):
    """Loads of the simulated unloading taken to start from `start` (um) at the depths."""
    h, p = moved_unloading(sim, loading, start)
    loads = _interpolate(h, p, depth)
    if sim.lifted_off:
        loads[depth < h.min()] = 0.0
    return loads


def _stages(simulated):
    """The simulated branches by (kind, cycle)."""
    out, count = {}, {LOADING: 0, UNLOADING: 0}
    for sim in simulated:
        count[sim.kind] += 1
        out[(sim.kind, count[sim.kind])] = sim
    return out


def simulated_at(measured, simulated, h0=0.0):
    """Simulated loads (mN) at the measured depths of every branch, the depths shifted by the
    offset h0 (nm).  NaN where the simulated branch does not reach a measured depth, except
    above the surface (no contact: 0), below the depth where the simulated indenter lifted
    off on unloading (0), and beyond the end of a loading stage, where the load grows as the
    square of the depth (a conical indent; the stage ends where the start value of the
    offset puts the deepest point).  A reloading branch follows the simulated unloading before it back
    up to that unloading's start (elastic reloading retraces it), then its own stage."""
    shift = h0 / 1000.0
    stages = _stages(simulated)
    out = []
    for branch in measured.branches:
        depth = branch.depth - shift
        sim = stages.get((branch.kind, branch.cycle))
        if sim is None:
            out.append(np.full(depth.shape, math.nan))
        elif branch.kind == UNLOADING:
            out.append(_unloading_at(branch.start - shift, sim,
                                     stages.get((LOADING, branch.cycle)), depth))
        else:
            loads = _interpolate(sim.depth, sim.load, depth)
            end, top = float(sim.depth[-1]), float(sim.load[-1])
            beyond = depth > end + REACH_TOLERANCE
            loads[beyond] = top * (depth[beyond] / end) ** 2
            before = stages.get((UNLOADING, branch.cycle - 1))
            if before is not None:
                below = depth < sim.depth.min()
                loads[below] = _interpolate(before.depth, before.load, depth[below])
            loads[depth <= 0.0] = 0.0
            out.append(loads)
    return out


def residuals(measured, simulated_loads, weights):
    """Normalised residuals (simulated - measured) / measured maximum load, cut at +-CAP,
    each branch times the weight of its kind; PENALTY where the simulation has no value."""
    parts = []
    for branch, sim in zip(measured.branches, simulated_loads):
        weight = weights[0] if branch.kind == LOADING else weights[1]
        r = np.clip((sim - branch.load) / measured.p_max, -CAP, CAP)
        r[~np.isfinite(sim)] = PENALTY
        parts.append(weight * r)
    return np.concatenate(parts)


def failed_residuals(measured, weights):
    """Residuals of a case without a usable result."""
    return np.concatenate([np.full(len(b.depth), PENALTY * (weights[0] if b.kind == LOADING
                                                            else weights[1]))
                           for b in measured.branches])
