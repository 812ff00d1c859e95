"""How sure the fit is: the noise of the measured loads, the reduced chi-square, the covariance
and correlation of the fitted values, and intervals from the profile of the chi-square.

The noise is `[curve] noise` (absolute in the curve's load unit, or relative to each load as
"1%"), or, if not given, estimated from the curve itself: the scatter of each branch about a
Savitzky-Golay smoothing (a local quadratic), corrected for what the smoothing takes up.  The
residuals are divided by the noise of their bins (study.fit.curve), so the objective is the
chi-square and the covariance is (JᵀJ)⁻¹, scaled by the reduced chi-square where that is above
1 (the model misses more than the noise).
"""
import math
from dataclasses import dataclass

import numpy as np
from scipy.signal import savgol_coeffs, savgol_filter

from study.fit.curve import branch_weights, measured_slope
from study.fit.program import LOAD, peak_load, scaled_peaks
from study.fit.local_stage import within_bounds

# A relative noise is taken on at least this fraction of the maximum load, the floor of any
# instrument's force resolution; near lift-off and first contact it would otherwise vanish.
RELATIVE_FLOOR = 0.05
# Points a hold needs to give the depth noise.
MIN_HOLD_POINTS = 20
# Relative change of the peak loads of the case that measures how the answer moves with them.
PEAK_STEP = 0.01
SMOOTHING_WINDOW = 7
SMOOTHING_ORDER = 2


@dataclass
class Noise:
    load: np.ndarray            # mN: the noise of each bin's mean load
    text: str                   # how it was found, for the report

    @property
    def sigma(self):
        """The noise of each residual in the residuals' own units (they are in noise units)."""
        return np.ones(len(self.load))


def branch_sigma_estimate(load):
    """Standard deviation of the noise of one branch's loads from their scatter about a local
    quadratic (None when the branch is too short)."""
    window = min(SMOOTHING_WINDOW, len(load) - (1 - len(load) % 2))
    if window <= SMOOTHING_ORDER + 2:
        return None
    scatter = load - savgol_filter(load, window, SMOOTHING_ORDER, mode="interp")
    inner = scatter[window // 2:len(load) - window // 2]
    centre = savgol_coeffs(window, SMOOTHING_ORDER)[window // 2]
    return math.sqrt(np.mean(inner ** 2) / (1.0 - centre))


def depth_noise_of(setup):
    """(nm, how it was found): `[curve] depth_noise`, else the scatter of the depth about a
    straight line over the longest hold of the record (creep and drift are slow there), else
    none."""
    if setup.depth_noise is not None:
        return setup.depth_noise, "given"
    curve = setup.curve
    holds = [part for part, *_ in curve.reduced.holds if part.points >= MIN_HOLD_POINTS]
    if not holds:
        return 0.0, "no hold to measure it over: taken as 0"
    part = max(holds, key=lambda h: h.points)
    depth = curve.depth[part.first:part.stop] * 1000.0
    order = np.arange(len(depth), dtype=float)
    trend = np.polyval(np.polyfit(order, depth, 2), order)
    scatter = float(np.sqrt(np.sum((depth - trend) ** 2) / (len(depth) - 3)))
    return scatter, f"scatter over the hold of {part.points} points"


def noise_of(setup):
    """The noise of the residuals, from the fit file or estimated from the curve.  A residual
    is that of a bin's mean load; a depth noise σh counts as the load noise slope·σh it makes
    where the curve is compared (effective variance), so the noise of a bin is
    sqrt(σP² + (slope σh)²) over the square root of the bin's count."""
    curve, given = setup.curve, setup.noise
    unit = curve.load_unit
    sigmas = []
    if given is not None and given[1]:
        fraction = given[0]
        for branch in curve.branches:
            sigmas.append(fraction * np.maximum(np.abs(branch.load),
                                                RELATIVE_FLOOR * curve.p_max))
        text = f"{fraction:.3g} of each load (given; at least {RELATIVE_FLOOR:.0%} of it " \
               "at the maximum load)"
    elif given is not None:
        sigmas = [np.full(branch.load.shape, given[0]) for branch in curve.branches]
        text = f"{given[0] / setup.load_factor:.4g} {unit} (given)"
    else:
        estimates = [branch_sigma_estimate(b.raw_load) for b in curve.branches]
        known = [e for e in estimates if e is not None]
        if not known:
            raise ValueError("too few points to estimate the noise")
        estimates = [max(known) if e is None else e for e in estimates]
        sigmas = [np.full(b.load.shape, e) for b, e in zip(curve.branches, estimates)]
        text = ", ".join(f"{e / setup.load_factor:.3g} {unit} ({b.name})" for e, b in
                         zip(estimates, curve.branches)) + \
            " (estimated from the scatter of the measured loads about a local quadratic)"
    depth_sigma, how = depth_noise_of(setup)
    of_bins = [np.sqrt(sigma ** 2 + (measured_slope(b) * depth_sigma / 1000.0) ** 2)
               / np.sqrt(b.counts) for b, sigma in zip(curve.branches, sigmas)]
    text += f"; depth noise {depth_sigma:.3g} nm ({how}) taken as load noise by the slope"
    if any(b.counts.max() > 1 for b in curve.branches):
        text += "; over the square root of the measured points in each bin"
    return Noise(np.concatenate(of_bins), text)


def reduced_chi_square(r, sigma, count):
    return float(np.sum((r / sigma) ** 2)) / max(len(r) - count, 1)


def covariance(J, sigma, redchi):
    """Covariance of least squares with the residuals over their noise `sigma`, times
    max(1, redchi); None when the Jacobian does not determine every value."""
    scaled = J / sigma[:, None]
    normal = scaled.T @ scaled
    if np.linalg.matrix_rank(normal) < normal.shape[0]:
        return None
    return np.linalg.inv(normal) * max(1.0, redchi)


def correlation(cov):
    if cov is None:
        return None
    d = np.sqrt(np.diag(cov))
    return cov / np.outer(d, d)


def standard_errors(cov, count):
    return [None] * count if cov is None else [float(math.sqrt(max(v, 0.0)))
                                               for v in np.diag(cov)]


def profile_interval(setup, objective, end, cov, sigma, j, redchi):
    """The interval of value j from the profile of the chi-square: on each side, value j is
    held at one standard error from the best and the other values are re-minimised (from their
    conditional means under the covariance, one Gauss-Newton step with the best's Jacobian,
    the lower of the two taken); the side's limit is where the quadratic through the best and
    that point rises by max(1, redchi).  An asymmetric or wider interval than the covariance's
    shows where the chi-square is far from quadratic."""
    best = np.asarray(end.point, dtype=float)
    sd = math.sqrt(cov[j, j])
    chi_best = float(np.sum((end.residuals / sigma) ** 2))
    rise = max(1.0, redchi)
    others = [k for k in range(len(best)) if k != j]
    bounds = []
    for side in (-1.0, 1.0):
        moved = best + side * sd * cov[:, j] / cov[j, j]
        held = objective.point(within_bounds(setup, moved))
        offset = abs(held[j] - best[j])
        if offset == 0.0:
            bounds.append(best[j])
            continue
        candidates = [held]
        r_held = objective.run([held])[0] / sigma
        if others:
            J = end.jacobian[:, others] / sigma[:, None]
            step = np.linalg.lstsq(J, -r_held, rcond=None)[0]
            corrected = np.array(held, dtype=float)
            corrected[others] += step
            candidates.append(objective.point(within_bounds(setup, corrected)))
        chis = [float(np.sum((r / sigma) ** 2)) for r in objective.run(candidates)]
        rise_there = max(min(chis) - chi_best, 1e-12)
        # Where the chi-square hardly rises the interval reaches the bound.
        limit = best[j] + side * offset * math.sqrt(rise / rise_there)
        parameter = setup.parameters[j]
        bounds.append(min(max(limit, parameter.min), parameter.max))
    return bounds


def nuisance_covariance(setup, objective, end):
    """What the values inherit from the quantities taken from the record before the fit and
    held fixed in it: the drift rate (its standard error from the hold it was measured over)
    and the peak loads of the load program (from the scatter of the held load).  Each moves the
    residuals by d (noise units per unit), the answer by g = -(JᵀJ)⁻¹ Jᵀ d, and adds
    g gᵀ σ² to the covariance.  Returns (matrix, {name: standard error it adds to each
    value})."""
    count = len(end.point)
    total = np.zeros((count, count))
    parts = {}
    pseudo = np.linalg.pinv(end.jacobian)
    for name, sensitivity, sigma in _nuisances(setup, objective, end):
        if sensitivity is None or not sigma:
            continue
        g = -pseudo @ sensitivity
        total += np.outer(g, g) * sigma ** 2
        parts[name] = np.abs(g) * sigma
    return total, parts


def _nuisances(setup, objective, end):
    """(name, d residuals / d quantity, standard error of the quantity) of the held
    quantities."""
    curve = setup.curve
    drift = curve.reduced.drift
    out = []
    if drift.error and all(b.time is not None for b in curve.branches):
        # A drift rate higher by 1 nm/s takes 1 nm/s x t more off each depth.
        slopes = np.concatenate([measured_slope(b) * b.time for b in curve.branches])
        out.append(("drift rate", -branch_weights(curve, setup.weights) * slopes / 1000.0
                    / objective.noise, drift.error))
    if curve.creep_error:
        # The creep taken off the points after the holds: 1 nm more moves them 1 nm up.
        after = np.concatenate([np.full(len(b.depth), 1.0 if b.after_hold else 0.0)
                                * measured_slope(b) for b in curve.branches])
        out.append(("creep of the holds", -branch_weights(curve, setup.weights) * after
                    / 1000.0 / objective.noise, curve.creep_error))
    if setup.control == LOAD:
        relative = max(error / value for value, error in
                       (peak_load(curve, b) for b in curve.branches if b.kind == "loading"))
        if relative > 0.0:
            moved = objective.residuals_with_program(end.point,
                                                     scaled_peaks(setup.stages, 1.0 + PEAK_STEP))
            if moved is not None:
                out.append(("peak load", (moved - end.residuals) / PEAK_STEP, relative))
    return out
