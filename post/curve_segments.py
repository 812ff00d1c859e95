"""The segments of a measured load-depth record: loading, holds and unloading, numbered by
load-unload cycle, and the thermal drift measured over a hold at low load.

An instrument drives the load: it rises while loading, stays while it holds and falls while
unloading.  The load rate is the slope of a straight line fitted to the load over a window of
points around each point (against the time where the record has a time column, else against
the point order); a point whose rate stays below a fraction of the record's typical rate
belongs to a hold.  The window spans a thirtieth of the record (at least five points), so
that 1 % noise on the load rarely splits a hold or a branch; a run of points shorter than the
window between two runs of one kind is taken as part of them, and a hold shorter than the
window between a loading and an unloading as the turn of the load between them.
"""
from dataclasses import dataclass

import numpy as np

LOADING, HOLD, UNLOADING = "loading", "hold", "unloading"
# A hold: a rate below this fraction of the 95th percentile of the absolute rate.
HOLD_FRACTION = 0.2
WINDOW_FRACTION = 1.0 / 30.0
MIN_WINDOW = 5
# A drift hold: a hold after unloading at a mean load below this fraction of the largest load,
# with enough points away from its ends to give a rate.
DRIFT_LOAD_FRACTION = 0.3
MIN_DRIFT_POINTS = 20


class SegmentError(Exception):
    """A record whose segments cannot be told apart as needed; the message names the file and
    the problem."""


@dataclass
class Segment:
    kind: str       # LOADING, HOLD or UNLOADING
    first: int      # index of its first point
    stop: int       # index after its last point
    cycle: int      # load-unload cycle, from 1

    @property
    def points(self):
        return self.stop - self.first


@dataclass
class Drift:
    rate: float         # nm/s
    error: float        # standard error of the rate, nm/s
    source: str         # what gave the rate


def window_points(count):
    """Odd number of points of the window of the load rate."""
    width = max(MIN_WINDOW, int(count * WINDOW_FRACTION))
    width = min(width, count if count % 2 else count - 1)
    return width if width % 2 else width - 1


def load_rate(load, clock):
    """d load / d clock at every point: the slope of the straight line fitted by least squares
    over the window around the point (a shorter one at the ends of the record)."""
    half = window_points(len(load)) // 2
    at = np.arange(len(load))
    low, high = np.maximum(at - half, 0), np.minimum(at + half + 1, len(load))
    x = clock - clock[0]

    def window_sums(values):
        sums = np.concatenate(([0.0], np.cumsum(values)))
        return sums[high] - sums[low]

    count = (high - low).astype(float)
    sx, sy = window_sums(x), window_sums(load)
    return (count * window_sums(x * load) - sx * sy) / (count * window_sums(x * x) - sx * sx)


def _runs(kinds):
    """(kind, first, stop) of the runs of equal kinds."""
    edges = np.flatnonzero(kinds[1:] != kinds[:-1]) + 1
    starts = np.concatenate(([0], edges))
    stops = np.concatenate((edges, [len(kinds)]))
    return [(int(kinds[a]), int(a), int(b)) for a, b in zip(starts, stops)]


def _kinds(load, clock):
    """-1 (unloading), 0 (hold) or 1 (loading) of every point."""
    rate = load_rate(load, clock)
    typical = np.percentile(np.abs(rate), 95.0)
    kinds = np.sign(rate).astype(int)
    kinds[np.abs(rate) <= HOLD_FRACTION * typical] = 0
    width = window_points(len(load))
    for kind, first, stop in _runs(kinds):
        if stop - first >= width:
            continue
        before = kinds[first - 1] if first > 0 else None
        after = kinds[stop] if stop < len(kinds) else None
        if before is None or after is None or before == after:
            kinds[first:stop] = after if before is None else before
            continue
        if kind != 0 or 0 in (before, after):
            continue
        # A short hold between a loading and an unloading: split at the load's extreme.
        turn = first + int(np.argmax(load[first:stop] * before)) + 1
        kinds[first:turn] = before
        kinds[turn:stop] = after
    return kinds


def segments(path, load, time=None):
    """The segments of a record, in order, numbered by cycle: a cycle starts with a loading
    that follows an unloading.  SegmentError when no segment is a loading."""
    if len(load) < 2:
        raise SegmentError(f"{path}: {len(load)} data point(s); a curve needs more")
    clock = np.arange(len(load), dtype=float) if time is None else np.asarray(time, float)
    if time is not None and np.any(np.diff(clock) <= 0.0):
        k = int(np.argmax(np.diff(clock) <= 0.0)) + 1
        raise SegmentError(f"{path}: the time does not increase at data point {k + 1}")
    names = {1: LOADING, 0: HOLD, -1: UNLOADING}
    out, cycle, unloaded = [], 1, False
    for kind, first, stop in _runs(_kinds(np.asarray(load, float), clock)):
        if kind == 1 and unloaded:
            cycle, unloaded = cycle + 1, False
        unloaded = unloaded or kind == -1
        out.append(Segment(names[kind], first, stop, cycle))
    if not any(s.kind == LOADING for s in out):
        raise SegmentError(f"{path}: no loading branch (the load never rises)")
    return out


def measured_drift(path, depth, load, time, parts):
    """The drift rate (nm/s) measured over the hold at the lowest load after an unloading:
    the slope of a straight line fitted to the depth over the time of the hold."""
    if time is None:
        raise SegmentError(f"{path}: measuring the drift needs the time column")
    top = float(np.max(load))
    unloaded, holds = False, []
    for part in parts:
        unloaded = unloaded or part.kind == UNLOADING
        if part.kind == HOLD and unloaded:
            level = float(np.mean(load[part.first:part.stop]))
            if level < DRIFT_LOAD_FRACTION * top:
                holds.append((level, part))
    if not holds:
        raise SegmentError(f"{path}: no hold at low load (below {DRIFT_LOAD_FRACTION:.0%} of "
                           "the largest load, after unloading) to measure the drift over")
    _, hold = min(holds, key=lambda item: item[0])
    # The ends of a hold lie within half a window of the ramps around it: left out.
    trim = window_points(len(load)) // 2
    first, stop = hold.first + trim, hold.stop - trim
    if stop - first < MIN_DRIFT_POINTS:
        raise SegmentError(
            f"{path}: the drift hold (data points {hold.first + 1} .. {hold.stop}) holds "
            f"{max(stop - first, 0)} points away from its ends ({trim} left out at each); at "
            f"least {MIN_DRIFT_POINTS} are needed to measure the drift")
    t, h = time[first:stop], depth[first:stop]
    (rate, _), cov = np.polyfit(t, h, 1, cov=True)
    return Drift(float(rate), float(np.sqrt(cov[0, 0])),
                 f"measured over the hold at {np.mean(load[first:stop]):.4g} mN, "
                 f"{t[0]:.4g} .. {t[-1]:.4g} s")
