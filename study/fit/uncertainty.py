"""How sure the fit is: the noise of the measured loads, the reduced chi-square, the covariance
and correlation of the fitted values, and intervals from the profile of the objective.

The noise is `[curve] noise` (absolute in the curve's load unit, or relative to each load as
"1%"), or, if not given, estimated from the curve itself: the scatter of each branch about a
Savitzky-Golay smoothing (a local quadratic), corrected for what the smoothing takes up.  The
objective weights every point alike, so the covariance is the sandwich (JᵀJ)⁻¹ Jᵀ Σ J (JᵀJ)⁻¹
with Σ the noise variances, scaled by the reduced chi-square where that is above 1 (the model
misses more than the noise).
"""
import math
from dataclasses import dataclass

import numpy as np
from scipy.signal import savgol_coeffs, savgol_filter

# A relative noise is taken on at least this fraction of the maximum load, the floor of any
# instrument's force resolution; near lift-off and first contact it would otherwise vanish.
RELATIVE_FLOOR = 0.05
SMOOTHING_WINDOW = 7
SMOOTHING_ORDER = 2
# The objective is far from quadratic where the sums of squares at the difference points miss
# the Gauss-Newton prediction by more than this many noise units of chi-square.
QUADRATIC_TOLERANCE = 4.0


@dataclass
class Noise:
    sigma: np.ndarray           # of each residual (the residuals' units: weighted / p_max)
    text: str                   # how it was found, for the report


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


def noise_of(setup):
    """The noise of the residuals, from the fit file or estimated from the curve.  A residual
    is that of a bin's mean load, so its noise is that of one measured load over the square
    root of the bin's count."""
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
    weighted = [setup.weights[0 if b.kind == "loading" else 1] * sigma / np.sqrt(b.counts)
                for b, sigma in zip(curve.branches, sigmas)]
    if any(b.counts.max() > 1 for b in curve.branches):
        text += "; over the square root of the measured points in each bin"
    return Noise(np.concatenate(weighted) / curve.p_max, text)


def reduced_chi_square(r, sigma, count):
    return float(np.sum((r / sigma) ** 2)) / max(len(r) - count, 1)


def covariance(J, sigma, redchi):
    """Sandwich covariance of least squares with per-point noise, times max(1, redchi); None
    when the Jacobian does not determine every value."""
    normal = J.T @ J
    if np.linalg.matrix_rank(normal) < normal.shape[0]:
        return None
    inverse = np.linalg.inv(normal)
    meat = J.T @ (J * (sigma ** 2)[:, None])
    return inverse @ meat @ inverse * max(1.0, redchi)


def correlation(cov):
    if cov is None:
        return None
    d = np.sqrt(np.diag(cov))
    return cov / np.outer(d, d)


def standard_errors(cov, count):
    return [None] * count if cov is None else [float(math.sqrt(max(v, 0.0)))
                                               for v in np.diag(cov)]


def far_from_quadratic(setup, objective, end, sigma):
    """Parameters along which the chi-square at the difference points misses the
    Gauss-Newton prediction by more than QUADRATIC_TOLERANCE."""
    from study.fit.local_stage import difference_points
    pairs = difference_points(setup, objective, end.point)
    far = []
    for j, pair in enumerate(pairs):
        for moved in pair:
            delta = np.zeros(len(end.point))
            delta[j] = moved[j] - end.point[j]
            predicted = np.sum(((end.residuals + end.jacobian @ delta) / sigma) ** 2)
            actual = np.sum((objective.run([moved])[0] / sigma) ** 2)
            if abs(actual - predicted) > QUADRATIC_TOLERANCE:
                far.append(j)
                break
    return far


def profile_interval(setup, objective, end, cov, sigma, j, redchi):
    """The 1σ interval of value j from the profile of the chi-square: along the path on which
    the other values follow their regression on value j (the covariance's conditional means),
    at ±1 and ±2 standard errors, interpolated where chi-square rises by max(1, redchi)."""
    best = np.asarray(end.point)
    sd = math.sqrt(cov[j, j])
    path = cov[:, j] / cov[j, j]
    chi_best = float(np.sum((end.residuals / sigma) ** 2))
    rise = max(1.0, redchi)
    bounds = []
    for side in (-1.0, 1.0):
        offsets = [side * k * sd for k in (1.0, 2.0)]
        points = [objective.point(setup_clip(setup, best + o * path)) for o in offsets]
        chis = [float(np.sum((r / sigma) ** 2)) - chi_best for r in objective.run(points)]
        offsets, chis = [0.0] + [abs(o) for o in offsets], [0.0] + chis
        # Where the profile rises by `rise`; beyond 2σ if it never does.
        limit = 2.0 * sd
        for a, b, ca, cb in zip(offsets, offsets[1:], chis, chis[1:]):
            if cb >= rise > ca:
                limit = a + (b - a) * (rise - ca) / (cb - ca)
                break
        bounds.append(best[j] + side * limit)
    return bounds


def setup_clip(setup, x):
    return [min(max(v, p.min), p.max) for v, p in zip(x, setup.parameters)]
