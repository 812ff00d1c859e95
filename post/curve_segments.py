"""The segments of a measured load-depth record: loading, holds and unloading, numbered by
load-unload cycle, the points left out of the branches with their reasons, and the thermal
drift measured over a hold at low load.

The indenter is in contact from the last unloaded point (load zero or below) before the load
first rises to the first unloaded point after it last falls; the points outside that range
lie before the first contact or after lift-off.

Inside it, the rates of the load and of the depth are the slopes of straight lines fitted to
them over a window of points around each point (against the time where the record has a time
column, else against the point order).  A point belongs to a hold where the load stays and the
depth moves slowly too: both rates below a fraction of their typical rates.  A point whose load
rate is low while its depth moves (the start of a loading at constant depth rate, where the
load grows as the square of the depth; the approach to lift-off) belongs to the ramp the depth
moves in; elsewhere the load rate tells loading from unloading.  The window spans a thirtieth
of the record (at least five points), so that 1 % noise on the load rarely splits a hold or a
branch; a run of points shorter than the window between two runs of one kind is taken as part
of them, a hold shorter than the window between a loading and an unloading as the turn of the
load between them, and any other short run between runs of different kinds as a turn of the
load that belongs to no branch.

The windowed rates place the edges of the segments only to within half a window, so the edges
are placed anew on the load itself: a loading and the unloading after it (or an unloading and
the reloading after it) meet at the load's extreme, the peak sample, which both branches hold
(it is the last point of the earlier segment, and the later one starts from it);
a hold meets a ramp at the kink of the load, the point where two straight lines fitted to the
load on either side fit best, and the kink sample belongs to the ramp.
"""
from collections import Counter
from dataclasses import dataclass

import numpy as np

LOADING, HOLD, UNLOADING, TURN = "loading", "hold", "unloading", "turn"
# Reasons for a point to be left out of the branches, in the order they are reported.
BEFORE_CONTACT = "before the first contact"
DRIFT_HOLD = "drift hold"
TURN_OF_LOAD = "turn of the load"
AFTER_LIFT_OFF = "after lift-off"
REASONS = (BEFORE_CONTACT, HOLD, DRIFT_HOLD, TURN_OF_LOAD, AFTER_LIFT_OFF)
# A hold: the load rate below this fraction of the 95th percentile of its absolute value, and
# the depth rate below the same fraction of its own.
HOLD_FRACTION = 0.2
WINDOW_FRACTION = 1.0 / 30.0
MIN_WINDOW = 5
# Points in contact a rate needs: a window of three.
MIN_CONTACT_POINTS = 3
# A drift hold: a hold after unloading at a mean load below this fraction of the largest load,
# with enough points away from its ends to give a rate.
DRIFT_LOAD_FRACTION = 0.3
MIN_DRIFT_POINTS = 20
# Codes of the kinds while the runs are tidied.
_CODES = {1: LOADING, 0: HOLD, -1: UNLOADING, 2: TURN}
_TURN_CODE = 2


class SegmentError(Exception):
    """A record whose segments cannot be told apart as needed; the message names the file and
    the problem."""


@dataclass
class Segment:
    kind: str       # LOADING, HOLD, UNLOADING or TURN
    first: int      # index of its first point
    stop: int       # index after its last point
    cycle: int      # load-unload cycle, from 1
    # A ramp that starts at the load's extreme ending the opposite ramp before it: its branch
    # holds that point (first - 1) as well.
    from_extreme: bool = False

    @property
    def points(self):
        return self.stop - self.first

    @property
    def indices(self):
        """Indices of the points of its branch: its own, after the shared extreme if any."""
        return np.arange(self.first - int(self.from_extreme), self.stop)


@dataclass
class Drift:
    rate: float         # nm/s
    error: float        # standard error of the rate, nm/s
    source: str         # what gave the rate


@dataclass
class Dissection:
    parts: list         # the segments in order; an unloading right after a loading starts
    #                     from its peak sample (Segment.from_extreme), and a reloading from
    #                     the unloading's lowest sample
    contact: int        # index of the first point in contact
    lift_off: int       # index after the last point in contact


def window_points(count):
    """Odd number of points of the window of the rates."""
    width = max(MIN_WINDOW, int(count * WINDOW_FRACTION))
    width = min(width, count if count % 2 else count - 1)
    return width if width % 2 else width - 1


def rate(values, clock, width=None):
    """d values / d clock at every point: the slope of the straight line fitted by least squares
    over the window around the point (a shorter one at the ends of the record)."""
    half = (window_points(len(values)) if width is None else width) // 2
    at = np.arange(len(values))
    low, high = np.maximum(at - half, 0), np.minimum(at + half + 1, len(values))
    x = clock - clock[0]

    def window_sums(items):
        sums = np.concatenate(([0.0], np.cumsum(items)))
        return sums[high] - sums[low]

    count = (high - low).astype(float)
    sx, sy = window_sums(x), window_sums(values)
    return (count * window_sums(x * values) - sx * sy) / (count * window_sums(x * x) - sx * sx)


def load_rate(load, clock):
    """d load / d clock at every point over the window of the record."""
    return rate(load, clock)


def _slow(rates):
    """Points whose rate is below the hold fraction of the typical (95th percentile) rate."""
    return np.abs(rates) <= HOLD_FRACTION * np.percentile(np.abs(rates), 95.0)


def _runs(kinds):
    """(kind, first, stop) of the runs of equal kinds."""
    edges = np.flatnonzero(kinds[1:] != kinds[:-1]) + 1
    starts = np.concatenate(([0], edges))
    stops = np.concatenate((edges, [len(kinds)]))
    return [(int(kinds[a]), int(a), int(b)) for a, b in zip(starts, stops)]


def _directions(load, depth, clock, width):
    """1 (loading), -1 (unloading) or 0 (hold) of every point, from the rates alone."""
    load_rates = rate(load, clock, width)
    kinds = np.sign(load_rates).astype(int)
    still = _slow(load_rates)
    if depth is None:
        kinds[still] = 0
        return kinds
    depth_rates = rate(depth, clock, width)
    calm = _slow(depth_rates)
    kinds[still & calm] = 0
    moving = still & ~calm
    kinds[moving] = np.sign(depth_rates[moving]).astype(int)
    return kinds


def _settle(kinds, first, stop):
    """The kind of the short run first .. stop - 1 from its neighbours: theirs where they agree
    (or at an end of the record), the earlier ramp's where it is a hold between opposite ramps
    (the turn, placed at the load's extreme later), else None: undecided."""
    before = int(kinds[first - 1]) if first > 0 else None
    after = int(kinds[stop]) if stop < len(kinds) else None
    if before is None or after is None or before == after:
        return after if before is None else before
    if kinds[first] == 0 and before * after == -1:
        return before
    return None


def _tidy(kinds, width):
    """Runs shorter than the window settled by their neighbours, the shortest first, so that a
    run is judged by the neighbours it keeps; the short runs none can settle are turns of the
    load."""
    while True:
        runs = [run for run in _runs(kinds) if run[2] - run[1] < width and run[0] != _TURN_CODE]
        if len(runs) == 0 or len(runs) == 1 and runs[0][2] - runs[0][1] == len(kinds):
            return kinds
        settled = [(stop - first, first, stop, _settle(kinds, first, stop))
                   for _, first, stop in runs]
        decided = [item for item in settled if item[3] is not None]
        if not decided:
            for _, first, stop, _ in settled:
                kinds[first:stop] = _TURN_CODE
            continue
        shortest = min(item[0] for item in decided)
        for length, first, stop, _ in decided:
            if length != shortest or first > 0 and kinds[first - 1] == kinds[first]:
                continue
            kind = _settle(kinds, first, stop)
            if kind is not None:
                kinds[first:stop] = kind


def _extreme(load, low, high, sign):
    """Index of the largest (sign 1) or smallest (sign -1) load in low .. high - 1."""
    return low + int(np.argmax(sign * load[low:high]))


def _place_turn(earlier, later, load, width):
    """The earlier ramp ends at the load's extreme near their meeting and the later one starts
    from it: the extreme sample is the earlier segment's last point and both branches'."""
    low = max(earlier.first, later.first - width)
    high = min(later.stop - 1, later.first + width)
    if high > low:
        peak = _extreme(load, low, high, 1.0 if earlier.kind == LOADING else -1.0)
        earlier.stop, later.first = peak + 1, peak + 1
    later.from_extreme = True


def _place_ramp_end(ramp, turn, load, width):
    """A ramp followed by a turn of the load ends at its extreme (a loading at its largest
    load); the turn keeps at least one point."""
    low = max(ramp.first, turn.first - width)
    high = min(turn.stop - 1, turn.first + width)
    if high > low:
        end = _extreme(load, low, high, 1.0 if ramp.kind == LOADING else -1.0) + 1
        ramp.stop, turn.first = end, end


def _place_ramp_start(turn, ramp, load, width):
    """A ramp after a turn of the load starts at its extreme (an unloading at its largest
    load); the turn keeps at least one point."""
    low = max(turn.first + 1, ramp.first - width)
    high = min(ramp.stop, ramp.first + width)
    if high > low:
        start = _extreme(load, low, high, 1.0 if ramp.kind == UNLOADING else -1.0)
        turn.stop, ramp.first = start, start


def _hinge_misfit(x, y):
    """Sum of squared residuals of a hinge, two straight lines meeting at the point k, fitted
    by least squares to the points, for every k = 1 .. len - 2: (k, misfit)."""
    x, y = x - x.mean(), y - y.mean()

    def sums(items):
        return np.concatenate(([0.0], np.cumsum(items)))

    sx, sy, sxx, sxy = sums(x), sums(y), sums(x * x), sums(x * y)
    at = np.arange(1, len(x) - 1)
    knee = x[at]
    # Columns of the fit: 1, min(x - knee, 0) and max(x - knee, 0).
    n_left, n_right = at + 1.0, len(x) - at - 1.0
    left = sx[at + 1] - n_left * knee
    right = (sx[-1] - sx[at + 1]) - n_right * knee
    left2 = sxx[at + 1] - 2.0 * knee * sx[at + 1] + n_left * knee * knee
    right2 = (sxx[-1] - sxx[at + 1]) - 2.0 * knee * (sx[-1] - sx[at + 1]) + n_right * knee * knee
    normal = np.zeros((at.size, 3, 3))
    normal[:, 0, 0] = len(x)
    normal[:, 0, 1] = normal[:, 1, 0] = left
    normal[:, 0, 2] = normal[:, 2, 0] = right
    normal[:, 1, 1], normal[:, 2, 2] = left2, right2
    moments = np.stack((np.full(at.size, sy[-1]), sxy[at + 1] - knee * sy[at + 1],
                        (sxy[-1] - sxy[at + 1]) - knee * (sy[-1] - sy[at + 1])), axis=1)
    solved = np.linalg.solve(normal, moments[:, :, None])[:, :, 0]
    return at, float(np.sum(y * y)) - np.sum(solved * moments, axis=1)


def _place_kink(earlier, later, load, clock, width):
    """The edge between a hold and a ramp or a turn at the kink of the load, searched within two
    windows of the edge found from the rates and within the halves of the two segments next to
    it; the kink sample goes to the ramp (a loading ends at it, an unloading starts at it)."""
    low = max(earlier.first + earlier.points // 2, later.first - 2 * width)
    high = min(later.stop - later.points // 2, later.first + 2 * width)
    if high - low < 5:
        return
    at, misfit = _hinge_misfit(clock[low:high], load[low:high])
    k = low + int(at[np.argmin(misfit)])
    k = k + 1 if earlier.kind != HOLD else k
    earlier.stop, later.first = k, k


def _numbered(parts):
    """The cycles: a cycle starts with a loading that follows an unloading."""
    cycle, unloaded = 1, False
    for part in parts:
        if part.kind == LOADING and unloaded:
            cycle, unloaded = cycle + 1, False
        unloaded = unloaded or part.kind == UNLOADING
        part.cycle = cycle
    return parts


def _in_contact(load):
    """(first, stop) of the points in contact: from the last point before the load first turns
    positive to the first point after it last is."""
    positive = np.flatnonzero(load > 0.0)
    if positive.size == 0:
        return 0, len(load)
    return max(int(positive[0]) - 1, 0), min(int(positive[-1]) + 2, len(load))


def dissect(path, load, time=None, depth=None):
    """The segments of a record and its range of contact.  depth (nm), where given, keeps a
    loading or unloading whose load changes slowly (constant depth rate) out of the holds.
    SegmentError when no segment is a loading."""
    if len(load) < 2:
        raise SegmentError(f"{path}: {len(load)} data point(s); a curve needs more")
    clock = np.arange(len(load), dtype=float) if time is None else np.asarray(time, float)
    if time is not None and np.any(np.diff(clock) <= 0.0):
        k = int(np.argmax(np.diff(clock) <= 0.0)) + 1
        raise SegmentError(f"{path}: the time does not increase at data point {k + 1}")
    load = np.asarray(load, float)
    contact, lift_off = _in_contact(load)
    if lift_off - contact < MIN_CONTACT_POINTS:
        raise SegmentError(f"{path}: {lift_off - contact} data points in contact (from the last "
                           "zero load before the load rises to the first after it falls); a "
                           f"curve needs at least {MIN_CONTACT_POINTS}")
    inside = slice(contact, lift_off)
    width = window_points(lift_off - contact)
    kinds = _directions(load[inside], None if depth is None else np.asarray(depth, float)[inside],
                        clock[inside], width)
    parts = [Segment(_CODES[kind], contact + first, contact + stop, 1)
             for kind, first, stop in _runs(_tidy(kinds, width))]
    for earlier, later in zip(parts, parts[1:]):
        ramps = {earlier.kind, later.kind}
        if ramps == {LOADING, UNLOADING}:
            _place_turn(earlier, later, load, width)
        elif HOLD in ramps:
            _place_kink(earlier, later, load, clock, width)
        elif later.kind == TURN:
            _place_ramp_end(earlier, later, load, width)
        elif earlier.kind == TURN:
            _place_ramp_start(earlier, later, load, width)
    parts = _numbered(parts)
    if not any(s.kind == LOADING for s in parts):
        raise SegmentError(f"{path}: no loading branch (the load never rises)")
    return Dissection(parts, contact, lift_off)


def segments(path, load, time=None, depth=None):
    """The segments of a record, in order, numbered by cycle (see dissect)."""
    return dissect(path, load, time, depth).parts


def drift_hold(load, parts):
    """The hold at the lowest load after an unloading, below the drift fraction of the largest
    load, or None."""
    top = float(np.max(load))
    unloaded, holds = False, []
    for part in parts:
        unloaded = unloaded or part.kind == UNLOADING
        if part.kind == HOLD and unloaded:
            level = float(np.mean(load[part.first:part.stop]))
            if level < DRIFT_LOAD_FRACTION * top:
                holds.append((level, part))
    return min(holds, key=lambda item: item[0])[1] if holds else None


def left_out(load, dissection):
    """Points in no branch, counted by reason: {reason: count} in the order of REASONS, only
    the reasons that occur."""
    reasons = np.full(len(load), "", dtype=object)
    reasons[:dissection.contact] = BEFORE_CONTACT
    reasons[dissection.lift_off:] = AFTER_LIFT_OFF
    drifting = drift_hold(load, dissection.parts)
    for part in dissection.parts:
        if part.kind == HOLD:
            reasons[part.first:part.stop] = DRIFT_HOLD if part is drifting else HOLD
        elif part.kind == TURN:
            reasons[part.first:part.stop] = TURN_OF_LOAD
    for part in dissection.parts:
        if part.kind in (LOADING, UNLOADING):
            reasons[part.indices] = ""
    counts = Counter(reasons[reasons != ""])
    return {reason: counts[reason] for reason in REASONS if counts[reason]}


def measured_drift(path, depth, load, time, parts):
    """The drift rate (nm/s) measured over the hold at the lowest load after an unloading:
    the slope of a straight line fitted to the depth over the time of the hold."""
    if time is None:
        raise SegmentError(f"{path}: measuring the drift needs the time column")
    hold = drift_hold(load, parts)
    if hold is None:
        raise SegmentError(f"{path}: no hold at low load (below {DRIFT_LOAD_FRACTION:.0%} of "
                           "the largest load, after unloading) to measure the drift over")
    # The depth settles at the start of a hold and the end lies next to the ramp after it:
    # half a window left out at each end.
    trim = window_points(len(load)) // 2
    first, stop = hold.first + trim, hold.stop - trim
    if stop - first < MIN_DRIFT_POINTS:
        raise SegmentError(
            f"{path}: the drift hold (data points {hold.first + 1} .. {hold.stop}) holds "
            f"{max(stop - first, 0)} points away from its ends ({trim} left out at each); at "
            f"least {MIN_DRIFT_POINTS} are needed to measure the drift")
    t, h = time[first:stop], depth[first:stop]
    (slope, _), cov = np.polyfit(t, h, 1, cov=True)
    return Drift(float(slope), float(np.sqrt(cov[0, 0])),
                 f"measured over the hold at {np.mean(load[first:stop]):.4g} mN, "
                 f"{t[0]:.4g} .. {t[-1]:.4g} s")
