"""Oliver-Pharr analysis of an unloading branch of a conical indentation.

The unloading branch is fitted with the power law P = B·(h - h_f)^m between 20 % and 98 % of the
maximum load.  Its slope at the maximum depth is the contact stiffness S = dP/dh; the contact
depth is h_c = h_max - eps·P_max/S with eps = 0.72 for a cone, the projected contact area of a
cone of half-angle alpha is A = pi·h_c²·tan²(alpha), the hardness H = P_max/A and the reduced
modulus E_r = sqrt(pi)·S / (2·sqrt(A)).

Units are the caller's: with depths in um and loads in mN, S is in mN/um, A in um² and H and E_r
in mN/um² = GPa.
"""
import math
from dataclasses import dataclass

import numpy as np

from post.kestriva_files import depth_um, load_mN

EPSILON_CONE = 0.72
FIT_LOW, FIT_HIGH = 0.20, 0.98


class FitError(Exception):
    """An unloading branch that cannot be fitted; the message says why."""


@dataclass
class PowerLaw:
    B: float      # load / depth^m
    m: float
    h_f: float    # final depth of the fitted branch

    def load(self, h):
        return self.B * np.power(np.asarray(h, dtype=float) - self.h_f, self.m)

    def slope(self, h):
        return self.B * self.m * (h - self.h_f) ** (self.m - 1.0)


@dataclass
class OliverPharr:
    h_max: float
    p_max: float
    n_points: int       # points of the branch inside the fitting window
    h_low: float        # smallest depth inside the fitting window
    law: PowerLaw
    S: float            # contact stiffness dP/dh at h_max
    h_c: float          # contact depth
    A: float            # projected contact area
    H: float            # hardness P_max / A
    E_r: float          # reduced modulus


def fit_window(h, p, p_max):
    """The points of the branch with FIT_LOW·p_max <= P <= FIT_HIGH·p_max."""
    h, p = np.asarray(h, dtype=float), np.asarray(p, dtype=float)
    keep = (p >= FIT_LOW * p_max) & (p <= FIT_HIGH * p_max)
    return h[keep], p[keep]


def fit_power_law(h, p):
    """Least-squares fit of P = B·(h - h_f)^m to the points (h, p); h_f lies below every h."""
    h, p = np.asarray(h, dtype=float), np.asarray(p, dtype=float)
    if h.size < 3:
        raise FitError(f"{h.size} point(s) in the fitting window; the power law needs three")
    if np.any(p <= 0.0) or np.ptp(h) <= 0.0:
        raise FitError("the branch has no positive load falling with the depth")
    theta = _starting_guess(h, p)
    theta = _levenberg_marquardt(h, p, theta)
    law = PowerLaw(math.exp(theta[0]), theta[1], theta[2])
    if not (law.m > 0.0 and math.isfinite(law.B)):
        raise FitError(f"the fit gives no usable power law (m = {law.m:.4g})")
    return law


def _residual(h, p, theta):
    ln_b, m, h_f = theta
    u = h - h_f
    if np.any(u <= 0.0):
        return None
    return np.exp(ln_b) * u ** m - p


def _jacobian(h, theta):
    ln_b, m, h_f = theta
    u = h - h_f
    model = np.exp(ln_b) * u ** m
    return np.column_stack([model, model * np.log(u), -model * m / u])


def _starting_guess(h, p):
    """The best straight line of log P over log(h - h_f) for trial final depths below the data."""
    span = np.ptp(h)
    best, best_cost = None, math.inf
    for gap in span * np.logspace(-4.0, 2.0, 121):
        x = np.log(h - (h.min() - gap))
        m, ln_b = np.polyfit(x, np.log(p), 1)
        theta = np.array([ln_b, m, h.min() - gap])
        cost = np.sum(_residual(h, p, theta) ** 2)
        if cost < best_cost:
            best, best_cost = theta, cost
    return best


def _levenberg_marquardt(h, p, theta, iterations=500):
    r = _residual(h, p, theta)
    cost = float(r @ r)
    damping = 1e-3
    for _ in range(iterations):
        jac = _jacobian(h, theta)
        normal = jac.T @ jac
        gradient = jac.T @ r
        scale = np.diag(np.diag(normal))
        improved = False
        while damping < 1e16:
            try:
                step = np.linalg.solve(normal + damping * scale, -gradient)
            except np.linalg.LinAlgError:
                damping *= 10.0
                continue
            trial = theta + step
            r_trial = _residual(h, p, trial)
            if r_trial is not None and float(r_trial @ r_trial) <= cost:
                improved = True
                break
            damping *= 10.0
        if not improved:
            break
        converged = np.all(np.abs(step) <= 1e-15 * (np.abs(theta) + 1e-15)) \
            or cost - float(r_trial @ r_trial) <= 1e-30 * max(cost, 1e-300)
        theta, r = trial, r_trial
        cost = float(r @ r)
        damping = max(damping / 10.0, 1e-15)
        if converged or cost == 0.0:
            break
    return theta


def analyse_unloading(h, p, h_max, p_max, alpha_rad):
    """Oliver-Pharr values of one unloading branch (h, p) that starts at (h_max, p_max)."""
    if not p_max > 0.0:
        raise FitError("the branch starts without load (no loading stage before it)")
    h_fit, p_fit = fit_window(h, p, p_max)
    law = fit_power_law(h_fit, p_fit)
    if not h_max > law.h_f:
        raise FitError("the fitted final depth lies beyond the maximum depth")
    stiffness = law.slope(h_max)
    h_c = h_max - EPSILON_CONE * p_max / stiffness
    if not h_c > 0.0:
        raise FitError(f"the contact depth h_c = {h_c:.4g} is not positive")
    area = math.pi * h_c ** 2 * math.tan(alpha_rad) ** 2
    hardness = p_max / area
    modulus = math.sqrt(math.pi) * stiffness / (2.0 * math.sqrt(area))
    return OliverPharr(h_max, p_max, len(h_fit), float(h_fit.min()), law, stiffness, h_c, area,
                       hardness, modulus)


def analyse_stage(stage, alpha_rad):
    """Oliver-Pharr values of an unloading stage of the log (post.kestriva_files.Stage): its
    step lines in um and mN, starting at the end-of-loading values it unloads from."""
    peak = stage.end_row.values if stage.end_row is not None else stage.peak
    h = [depth_um(row.values) for row in stage.rows]
    p = [load_mN(row.values) for row in stage.rows]
    return analyse_unloading(h, p, depth_um(peak), load_mN(peak), alpha_rad)
