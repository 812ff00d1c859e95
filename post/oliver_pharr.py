"""Oliver-Pharr analysis of an unloading branch of a conical indentation.

The unloading branch is fitted with the power law P = B·(h - h_f)^m between 20 % and 98 % of the
maximum load.  Its slope at the maximum depth is the contact stiffness S = dP/dh; the contact
depth is h_c = h_max - eps·P_max/S with eps = 0.72 for a cone, the projected contact area of a
cone of half-angle alpha is A = pi·h_c²·tan²(alpha), the hardness H = P_max/A and the reduced
modulus E_r = sqrt(pi)·S / (2·sqrt(A)).  The standard errors of H and E_r follow from the
covariance of the fitted law.

Units are the caller's: with depths in um and loads in mN, S is in mN/um, A in um² and H and E_r
in mN/um² = GPa.
"""
import math
import warnings
from dataclasses import dataclass, field

import numpy as np
from scipy.optimize import OptimizeWarning, curve_fit

from post.kestriva_files import at_edge, contact_radius_mm, depth_um, load_mN

EPSILON_CONE = 0.72
FIT_LOW, FIT_HIGH = 0.20, 0.98


class FitError(Exception):
    """An unloading branch that cannot be fitted; the message says why."""


@dataclass
class PowerLaw:
    B: float      # load / depth^m
    m: float
    h_f: float    # final depth of the fitted branch
    # covariance of (B, m, h_f) from the fit (infinite when the points leave no residual freedom)
    cov: np.ndarray = field(default_factory=lambda: np.full((3, 3), np.inf), repr=False)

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
    H_se: float         # standard error of H from the covariance of the fit
    E_r_se: float       # standard error of E_r


def fit_window(h, p, p_max):
    """The points of the branch with FIT_LOW·p_max <= P <= FIT_HIGH·p_max."""
    h, p = np.asarray(h, dtype=float), np.asarray(p, dtype=float)
    keep = (p >= FIT_LOW * p_max) & (p <= FIT_HIGH * p_max)
    return h[keep], p[keep]


def fit_power_law(h, p):
    """Least-squares fit of P = B·(h - h_f)^m to the points (h, p); h_f lies below every h.

    SciPy's Levenberg-Marquardt (curve_fit) fits ln B, m and g with h_f = min(h) - exp(g), so
    that h_f stays below the data; the covariance of (B, m, h_f) follows from the fit's."""
    h, p = np.asarray(h, dtype=float), np.asarray(p, dtype=float)
    if h.size < 3:
        raise FitError(f"{h.size} point(s) in the fitting window; the power law needs three")
    if np.any(p <= 0.0) or np.ptp(h) <= 0.0:
        raise FitError("the branch has no positive load falling with the depth")
    h_low = h.min()

    def model(x, ln_b, m, g):
        return np.exp(ln_b) * (x - h_low + np.exp(g)) ** m

    def jacobian(x, ln_b, m, g):
        u = x - h_low + np.exp(g)
        value = np.exp(ln_b) * u ** m
        return np.column_stack([value, value * np.log(u), value * m * np.exp(g) / u])

    start = _starting_guess(h, p)
    with warnings.catch_warnings():
        # Three points determine the law exactly: no residual is left to scale a covariance.
        warnings.simplefilter("ignore", OptimizeWarning)
        try:
            theta, cov = curve_fit(model, h, p, p0=start, jac=jacobian, method="lm",
                                   xtol=1e-15, ftol=1e-15, gtol=1e-15, maxfev=20000)
        except (RuntimeError, ValueError) as error:
            raise FitError(f"the least-squares fit fails: {error}") from None
    ln_b, m, g = theta
    law = PowerLaw(math.exp(ln_b), m, h_low - math.exp(g))
    if not (law.m > 0.0 and math.isfinite(law.B)):
        raise FitError(f"the fit gives no usable power law (m = {law.m:.4g})")
    if np.all(np.isfinite(cov)):
        # Covariance of (B, m, h_f) from that of (ln B, m, g): d(B, m, h_f)/d(ln B, m, g).
        to_law = np.diag([law.B, 1.0, -math.exp(g)])
        law.cov = to_law @ cov @ to_law.T
    return law


def _starting_guess(h, p):
    """(ln B, m, g) of the best straight line of log P over log(h - h_f) for trial final depths
    h_f = min(h) - exp(g) below the data."""
    best, best_cost = None, math.inf
    for gap in np.ptp(h) * np.logspace(-4.0, 2.0, 121):
        x = np.log(h - (h.min() - gap))
        m, ln_b = np.polyfit(x, np.log(p), 1)
        cost = np.sum((np.exp(ln_b) * np.exp(m * x) - p) ** 2)
        if cost < best_cost:
            best, best_cost = np.array([ln_b, m, math.log(gap)]), cost
    return best


def _standard_errors(law, h_max, p_max, h_c, stiffness, hardness, modulus):
    """Standard errors of H and E_r from the covariance of the fitted law (P_max is the
    measured peak and taken as exact). Both depend on the law only through S = dP/dh at h_max:
    dH/dS = -2 H eps P_max / (h_c S^2), dE_r/dS = E_r (1/S - eps P_max / (h_c S^2)).  A law
    through three points leaves no residual to estimate them from: infinite errors."""
    if not np.all(np.isfinite(law.cov)):
        return math.inf, math.inf
    u = h_max - law.h_f
    grad_s = np.array([law.m * u ** (law.m - 1.0),                       # dS/dB
                       stiffness * (1.0 / law.m + math.log(u)),            # dS/dm
                       -law.B * law.m * (law.m - 1.0) * u ** (law.m - 2.0)])  # dS/dh_f
    se_s = math.sqrt(max(float(grad_s @ law.cov @ grad_s), 0.0))
    dhc = EPSILON_CONE * p_max / stiffness ** 2     # dh_c/dS
    return (abs(2.0 * hardness / h_c * dhc) * se_s,
            abs(modulus * (1.0 / stiffness - dhc / h_c)) * se_s)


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
    h_se, e_se = _standard_errors(law, h_max, p_max, h_c, stiffness, hardness, modulus)
    return OliverPharr(h_max, p_max, len(h_fit), float(h_fit.min()), law, stiffness, h_c, area,
                       hardness, modulus, h_se, e_se)


def analyse_stage(stage, alpha_rad, width_mm=math.inf):
    """Oliver-Pharr values of an unloading stage of the log (post.kestriva_files.Stage): its
    step lines in um and mN, starting at the end-of-loading values it unloads from.  A contact
    that reached the specimen's edge (width_mm from the axis) at that peak is refused: its load
    is that of a specimen cut off at the edge, and its hardness no material value."""
    peak = stage.end_row.values if stage.end_row is not None else stage.peak
    if peak is not None and at_edge(peak, width_mm):
        raise FitError(f"the contact reached the specimen's edge at the peak (contact radius "
                       f"{contact_radius_mm(peak) * 1000.0:.4g} um, Width "
                       f"{width_mm * 1000.0:.4g} um): no hardness")
    h = [depth_um(row.values) for row in stage.rows]
    p = [load_mN(row.values) for row in stage.rows]
    return analyse_unloading(h, p, depth_um(peak), load_mN(peak), alpha_rad)
