"""Load-depth curves of the inverse analysis: the measured record reduced to its branches, the
simulated curve of a kestriva case run on the record's own load program (study.fit.program),
and the residuals between them in units of the noise.

The measured record is read and reduced by the one reader of measured curves
(post.measured_curve, post.curve_segments, post.curve_reduction): its columns and units, its
segments (loading, holds, unloading, by load-unload cycle), the thermal drift and a fixed depth
offset removed, and each branch binned onto a grid of depths.  The fit compares the binned
points; the holds are left out, and the depth the indenter gained over a hold (creep, which the
rate-independent model has not) is taken off the points after it.  Depths are handled in um and
loads in mN inside the fit (the units of the run log's readers).

Under load control the simulated branch spans the loads of the measured one, and a measured
bin (h, P) is compared with the simulated depth at its load: the residual is the depth
difference times the measured branch's slope dP/dh there, over the noise of the bin's load,
which is the load difference at the bin to first order and is known at every measured point
without extrapolation.  The depth offset h0 (nm) of the depth zero enters through the measured
depths only (h - h0), so trying another h0 costs no kestriva run.  Under depth control the
simulated load is interpolated at the measured depths; the stage depths follow h0, which is
then part of the case.
"""
import math
from dataclasses import dataclass

import numpy as np
from scipy.optimize import curve_fit

from post import measured_curve
from post.curve_reduction import bin_members, reduce_record
from post.curve_segments import DRIFT_LOAD_FRACTION, HOLD, LOADING, SegmentError, UNLOADING
from post.kestriva_files import RunFileError, depth_um, load_mN, read_log

MIN_LOADING_POINTS = 5
# Residual of a measured point the simulated branch does not reach, and of every point of a
# case that failed, in measured maximum loads (divided by the noise of the point): a failed
# case is never better than any case that ran.  Residuals of a usable simulation are cut at
# CAP maximum loads.
PENALTY = 10.0
CAP = 5.0
# The slope dP/dh that turns a depth difference into a load difference is taken at least this
# fraction of the branch's largest slope (near first contact the slope of a cone vanishes).
SLOPE_FLOOR = 0.05
# Points at each end of a hold whose mean depths give its creep where no law can be fitted.
CREEP_END_POINTS = 3
# Powers of the load in which the depth is interpolated between simulated steps.
LOADING_POWER = 0.5
UNLOADING_POWER = 2.0 / 3.0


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
    raw_depth: np.ndarray   # um, the measured depths of the branch in record order
    raw_load: np.ndarray    # mN, the measured loads of the branch in record order
    creep: float = 0.0      # um taken off its depths: the depth gained over the holds before it
    time: np.ndarray = None  # s from the record's start at each bin (None: no time column)
    members: np.ndarray = None  # the bin of each measured point (raw_depth, raw_load)
    after_hold: bool = False    # a creep hold lies before it (its creep is taken off)


@dataclass
class MeasuredCurve:
    path: str
    branches: list          # Branch, in the order of the record
    reduced: object         # post.curve_reduction.ReducedCurve: segments, holds, drift
    depth: np.ndarray       # um, every measured point (drift, creep and fixed offset removed)
    load: np.ndarray        # mN, every measured point
    depth_unit: str         # as the file (or the fit file) gives it
    load_unit: str
    columns: str            # the columns taken, for the report
    creep_error: float = 0.0    # nm, standard error of the creep taken off after the holds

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
    creep, after_hold, creep_error = hold_creep(reduced, depth_nm, record.load, record.time)
    branches = []
    for part in reduced.branches:
        take = np.asarray(part.indices)
        gained = float(creep[take[0]])
        members, count = bin_members(depth_nm[take], points)
        if part.kind != LOADING:
            members = count - 1 - members       # unloading bins run from the deepest
        branches.append(Branch(part.name, part.kind, part.cycle,
                               (part.depth - gained) / 1000.0, part.load, part.counts,
                               (depth_nm[take] - gained) / 1000.0, record.load[take],
                               gained / 1000.0, bin_times(record, take, part.load), members,
                               bool(after_hold[take[-1]])))
    curve = MeasuredCurve(str(path), branches, reduced, (depth_nm - creep) / 1000.0, record.load,
                          record.columns["depth"].unit, record.columns["load"].unit,
                          ", ".join(f"{c.role} {c.name or c.index + 1!r} ({c.unit})"
                                    for c in record.columns.values()), creep_error)
    _check(curve)
    return curve


def bin_times(record, take, loads):
    """The time of each bin of a branch (s from the record's start), taken where the branch's
    load passes the bin's load (the load of a branch moves one way in time); None without a
    time column."""
    if record.time is None:
        return None
    order = np.argsort(record.load[take], kind="stable")
    return np.interp(loads, record.load[take][order], record.time[take][order]) - record.time[0]


def hold_creep(reduced, depth_nm, load, time):
    """nm the indenter gained over the holds before each point: the depth change over every
    hold at a load above DRIFT_LOAD_FRACTION of the largest (the holds at low load measure the
    thermal drift, which is taken off by its rate), summed in record order; whether a hold lies
    before each point; and the standard error of the sum (nm)."""
    gained = np.zeros(len(depth_nm))
    after = np.zeros(len(depth_nm), dtype=bool)
    variance = 0.0
    top = float(load.max())
    for segment in reduced.parts:
        if segment.kind != HOLD or segment.points < 2 or \
                load[segment.first:segment.stop].mean() <= DRIFT_LOAD_FRACTION * top:
            continue
        span = slice(segment.first, segment.stop)
        clock = None if time is None else time[span] - time[segment.first]
        change, error = hold_depth_change(depth_nm[span], clock)
        gained[segment.stop:] += change
        after[segment.stop:] = True
        variance += error ** 2
    return gained, after, math.sqrt(variance)


def hold_depth_change(depth, clock):
    """The depth gained over a hold (nm) and its standard error, from a logarithmic creep law
    h = a + b ln(1 + t/τ) fitted to all its points, so that the noise of single points at its
    ends does not enter (0.3 nm of depth noise makes the difference of two points uncertain by
    0.4 nm); without a time column or on a short hold, the means of the first and last
    CREEP_END_POINTS."""
    count = len(depth)
    if clock is None or count < 2 * CREEP_END_POINTS or clock[-1] <= 0.0:
        k = max(1, min(CREEP_END_POINTS, count // 2))
        spread = float(np.std(np.diff(depth)) / math.sqrt(2.0)) if count > 2 else 0.0
        return float(np.mean(depth[-k:]) - np.mean(depth[:k])), spread * math.sqrt(2.0 / k)
    span = float(clock[-1])

    def law(t, a, b, tau):
        return a + b * np.log1p(t / tau)

    try:
        (a, b, tau), cov = curve_fit(law, clock, depth,
                                     p0=(depth[0], np.ptp(depth), span / 10),
                                     bounds=([-np.inf, -np.inf, span * 1e-4],
                                             [np.inf, np.inf, span * 1e4]), maxfev=2000)
        gradient = np.array([0.0, math.log1p(span / tau), -b * span / (tau * (tau + span))])
        return float(law(span, a, b, tau) - a), float(math.sqrt(max(gradient @ cov @ gradient,
                                                                     0.0)))
    except (RuntimeError, ValueError):
        (slope, _), cov = np.polyfit(clock, depth, 1, cov=True)
        return float(slope * span), float(math.sqrt(cov[0, 0]) * span)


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
    depth: np.ndarray        # um, from the start of the stage
    load: np.ndarray         # mN


def read_simulated(run_dir, stages):
    """The branches of a case run on the stage file `stages` (study.fit.program): the log
    holds one line per step of each stage in order, and before a step's line the lines of the
    contact events inside it (kestriva --events), where the slope of the curve changes.  A
    loading of the first stage starts at the unloaded surface; every other stage starts where
    the one before it ended."""
    notes = []
    rows = read_log(f"{run_dir}/log.txt", notes)
    steps = [row for row in rows if not row.event]
    wanted = sum(stage.steps for stage in stages)
    if len(steps) != wanted:
        raise RunFileError(f"{run_dir}/log.txt holds {len(steps)} step lines; the stage file "
                           f"asks for {wanted}" + (f" ({'; '.join(notes)})" if notes else ""))
    out, at = [], 0
    start = (0.0, 0.0)
    for stage in stages:
        values, done = [], 0
        while done < stage.steps:
            values.append(rows[at].values)
            done += not rows[at].event
            at += 1
        depth = np.array([start[0]] + [depth_um(v) for v in values])
        load = np.array([start[1]] + [load_mN(v) for v in values])
        out.append(SimulatedBranch(stage.kind, depth, load))
        start = (float(depth[-1]), float(load[-1]))
    return out


def measured_slope(branch):
    """dP/dh (mN/um) of a measured branch at its bins, at least SLOPE_FLOOR of its largest."""
    order = np.argsort(branch.depth, kind="stable")
    slope = np.empty(len(branch.depth))
    if len(branch.depth) < 2:
        slope[:] = math.inf
        return slope
    slope[order] = np.gradient(branch.load[order], branch.depth[order])
    slope = np.abs(slope)
    return np.maximum(slope, SLOPE_FLOOR * float(slope.max()))


def _monotone(x, y):
    """The points ordered by x with repeated x left out, for interpolation."""
    order = np.argsort(x, kind="stable")
    x, y = x[order], y[order]
    keep = np.concatenate(([True], np.diff(x) > 0.0))
    return x[keep], y[keep]


def load_differences(measured, simulated, h0, control):
    """Simulated minus measured load (mN) at every bin of every measured branch, and whether
    the bin lies within the simulated branch's range (outside it the end of the branch is
    taken).  The simulated curve is taken at each measured point of a bin and averaged over
    the bin, as the bin averages the measured points (a mean taken at the bin's mean load
    would miss the curve's bend across the bin).  Load control: the depth difference at the
    points' loads times the measured slope; depth control: the simulated load at the points'
    depths."""
    shift = h0 / 1000.0
    parts, inside = [], []
    for branch, sim in zip(measured.branches, simulated):
        count = len(branch.depth)
        if control == "load":
            # Between two steps the depth is taken linear in P^q: exact for the load of a
            # sharp cone (P ~ h², q = 1/2) and for an elastic unloading (P ~ (h - hf)^1.5,
            # q = 2/3), where a straight line between coarse steps would bow off the curve.
            q = LOADING_POWER if branch.kind == LOADING else UNLOADING_POWER
            p, h = _monotone(np.clip(sim.load, 0.0, None) ** q, sim.depth)
            at = np.interp(np.clip(branch.raw_load, 0.0, None) ** q, p, h)
            mean = _bin_means(branch, at, count)
            parts.append(measured_slope(branch) * (branch.depth - shift - mean))
            loads = np.clip(branch.load, 0.0, None) ** q
            inside.append((loads >= p[0]) & (loads <= p[-1]))
        else:
            h, p = _monotone(sim.depth, sim.load)
            at = np.interp(branch.raw_depth - shift, h, p)
            parts.append(_bin_means(branch, at, count) - branch.load)
            depth = branch.depth - shift
            inside.append((depth >= h[0]) & (depth <= h[-1]))
    return np.concatenate(parts), np.concatenate(inside)


def _bin_means(branch, values, count):
    """Means of per-point values over the bins of a branch."""
    return np.bincount(branch.members, weights=values, minlength=count) / \
        np.bincount(branch.members, minlength=count)


def residuals(measured, simulated, h0, noise, weights, control):
    """Residuals in units of the noise: the load differences over the noise of each bin, each
    branch times the weight of its kind, cut at CAP maximum loads."""
    difference, _ = load_differences(measured, simulated, h0, control)
    difference = np.clip(difference, -CAP * measured.p_max, CAP * measured.p_max)
    return branch_weights(measured, weights) * difference / noise


def branch_weights(measured, weights):
    return np.concatenate([np.full(len(b.depth), weights[0] if b.kind == LOADING
                                   else weights[1]) for b in measured.branches])


def failed_residuals(measured, noise, weights):
    """Residuals of a case without a usable result."""
    return branch_weights(measured, weights) * PENALTY * measured.p_max / noise


def outside_count(measured, simulated, h0, control):
    """Measured bins beyond the simulated branches (compared with a branch's end)."""
    return int(np.sum(~load_differences(measured, simulated, h0, control)[1]))
