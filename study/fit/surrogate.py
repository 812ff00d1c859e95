"""A surrogate of the fit's residual vector: cheap predictions of the noise-weighted residuals
(simulated - measured loads over the noise of each point, so that chi-square = r.r) of any
parameter point, trained on points that were already run.

The model of a residual vector r(x) is a linear trend in the scaled values plus a
Gaussian-process regression of what the trend leaves:

- The values are scaled to the bounds box [0, 1]^d, so one length scale per value means the
  same thing for a yield stress in MPa as for a depth offset in nm.
- The linear trend (least squares over the training points) carries the residuals where the
  Gaussian process, far from the training points, would fall back to a constant: the loads
  change nearly linearly with the material values over a few standard errors, and a constant
  far from the data would invent flat minima of chi-square there.
- What the trend leaves is reduced by a singular value decomposition to the few components
  that carry it (a load-depth curve of a hundred points moves in a few shapes only), and ONE
  Gaussian process with one anisotropic Matern kernel (plus white noise for the scatter of
  the runs) regresses all components together.  The components are driven by the same
  material values, so they share length scales; one set of kernel values fitted to all of
  them is far better determined by a few dozen runs than one set per component.  Each
  component is scaled to unit variance before the regression (normalize_y).
"""
import warnings
from dataclasses import dataclass

import numpy as np
from sklearn.exceptions import ConvergenceWarning
from sklearn.gaussian_process import GaussianProcessRegressor
from sklearn.gaussian_process.kernels import ConstantKernel, Matern, WhiteKernel

# Components of the trend's remainder are kept until what is left out has an rms norm below
# this (noise units) over the training points, and never more than MAX_COMPONENTS.
DISCARD_RMS = 0.02
MAX_COMPONENTS = 12
# Bounds of the kernel's values in the scaled box and on unit-variance outputs.
LENGTH_BOUNDS = (1e-2, 1e2)
NOISE_BOUNDS = (1e-10, 1e-1)
RESTARTS = 2
# The training points within this rise of chi-square above the best one are those whose
# leave-one-out error tells how good the surrogate is near the answer.
QUALITY_WINDOW = 20.0
# An rms error of chi-square (leave-one-out) above this is a surrogate too coarse for
# intervals: one unit of chi-square is the 68 % level of one value.
QUALITY_LIMIT = 1.0
# The design points around the answer, in standard errors along the principal axes.
DESIGN_STEPS = (2.0, 1.0, 3.0)


@dataclass
class Quality:
    """Leave-one-out errors of chi-square over the training points near the best one."""
    rms: float          # rms error of chi-square (nan when no point could be left out)
    worst: float        # largest absolute error
    count: int          # training points checked
    window: float       # they lie within this rise of chi-square above the best point

    @property
    def adequate(self):
        return bool(np.isfinite(self.rms) and self.rms <= QUALITY_LIMIT)

    def text(self):
        if self.count == 0:
            return "surrogate: no training point near the best one to check it on"
        return (f"surrogate: rms error of chi-square {self.rms:.3g} (largest {self.worst:.3g}) "
                f"by leave-one-out over {self.count} runs within {self.window:g} of the best")


def scale_to_box(points, bounds):
    """Values scaled to the bounds box: the lower bound at 0, the upper at 1."""
    low, high = box_of(bounds)
    return (np.atleast_2d(np.asarray(points, dtype=float)) - low) / (high - low)


def box_of(bounds):
    """Lower and upper bounds as arrays from a sequence of (low, high) per value."""
    box = np.asarray(bounds, dtype=float)
    if box.ndim != 2 or box.shape[1] != 2:
        raise ValueError(f"surrogate: bounds must be (low, high) per value, got shape {box.shape}")
    low, high = box[:, 0], box[:, 1]
    if np.any(high <= low):
        raise ValueError(f"surrogate: bounds of value(s) {list(np.nonzero(high <= low)[0])} "
                         "have no width")
    return low, high


def components_to_keep(singular, count):
    """How many components of the remainder carry it: the least number whose discarded
    singular values leave an rms norm below DISCARD_RMS per training point."""
    discarded = np.cumsum((singular ** 2)[::-1])[::-1]    # discarded[k]: sum from k on
    limit = count * DISCARD_RMS ** 2
    for k in range(len(singular)):
        if discarded[k] <= limit:
            return max(k, 1)
    return len(singular)


def kernel_for(dimension):
    return (ConstantKernel(1.0, (1e-3, 1e3))
            * Matern(length_scale=np.full(dimension, 0.3), length_scale_bounds=LENGTH_BOUNDS,
                     nu=2.5)
            + WhiteKernel(1e-4, NOISE_BOUNDS))


class Surrogate:
    """Residual vectors of parameter points from a linear trend plus a Gaussian process of the
    main components of what the trend leaves.  Build with Surrogate.fit."""

    def __init__(self, low, high, points, residuals, trend, basis, regression, seed):
        self.low, self.high = low, high
        self.points, self.residuals = points, residuals   # the training set, as given
        self.trend = trend              # (d + 1, m): intercept and slopes in the scaled box
        self.basis = basis              # (k, m): the components of the remainder
        self.regression = regression    # the Gaussian process of the k component scores
        self.seed = seed

    @classmethod
    def fit(cls, points, residuals, bounds, seed=0, kernel=None):
        """The surrogate of the residual vectors `residuals` (n x m, noise units) at the
        parameter points `points` (n x d) inside `bounds` ((low, high) per value).  `kernel`
        fixes the kernel's values (no optimisation), as leave-one-out uses it."""
        points = np.atleast_2d(np.asarray(points, dtype=float))
        residuals = np.atleast_2d(np.asarray(residuals, dtype=float))
        low, high = box_of(bounds)
        n, d = points.shape
        if residuals.shape[0] != n:
            raise ValueError(f"surrogate: {n} points but {residuals.shape[0]} residual vectors")
        if d != len(low):
            raise ValueError(f"surrogate: points have {d} values but the bounds {len(low)}")
        if n < d + 2:
            raise ValueError(f"surrogate: {n} training points are too few for {d} values "
                             f"(at least {d + 2})")
        if not np.all(np.isfinite(residuals)):
            raise ValueError("surrogate: a residual vector is not finite (a failed run); "
                             "leave failed runs out of the training set")
        design = np.hstack([np.ones((n, 1)), (points - low) / (high - low)])
        trend = np.linalg.lstsq(design, residuals, rcond=None)[0]
        remainder = residuals - design @ trend
        _, singular, rows = np.linalg.svd(remainder, full_matrices=False)
        k = min(components_to_keep(singular, n), MAX_COMPONENTS)
        basis = rows[:k]
        scores = remainder @ basis.T
        if kernel is None:
            regression = GaussianProcessRegressor(kernel_for(d), normalize_y=True,
                                                  n_restarts_optimizer=RESTARTS,
                                                  random_state=seed)
        else:
            regression = GaussianProcessRegressor(kernel, normalize_y=True, optimizer=None)
        with warnings.catch_warnings():
            # A kernel value at its bound (a component without scatter, a length far beyond
            # the box) is an answer here, not a fault.
            warnings.simplefilter("ignore", ConvergenceWarning)
            regression.fit(design[:, 1:], scores)
        return cls(low, high, points, residuals, trend, basis, regression, seed)

    @property
    def dimension(self):
        return len(self.low)

    def predict(self, x):
        """Residual vector of one point (m,) or of each row of an array of points (n x m)."""
        x = np.asarray(x, dtype=float)
        scaled = scale_to_box(x, list(zip(self.low, self.high)))
        scores = self.regression.predict(scaled).reshape(len(scaled), -1)
        r = np.hstack([np.ones((len(scaled), 1)), scaled]) @ self.trend + scores @ self.basis
        return r[0] if x.ndim == 1 else r

    def chi2(self, x):
        """Chi-square (r.r) of one point, or of each row of an array of points."""
        r = self.predict(x)
        return np.sum(r ** 2, axis=-1)

    def training_chi2(self):
        return np.sum(self.residuals ** 2, axis=1)

    def leave_one_out(self, index):
        """Chi-square at training point `index` predicted by the surrogate of the other
        points, with this surrogate's kernel values held fixed."""
        keep = np.arange(len(self.points)) != index
        other = Surrogate.fit(self.points[keep], self.residuals[keep],
                              list(zip(self.low, self.high)), kernel=self.regression.kernel_)
        return float(other.chi2(self.points[index]))

    def quality(self, window=QUALITY_WINDOW):
        """Leave-one-out errors of chi-square over the training points within `window` of the
        best training point (the caller warns when not .adequate)."""
        chi2 = self.training_chi2()
        near = np.nonzero(chi2 <= chi2.min() + window)[0]
        if len(self.points) - 1 < self.dimension + 2:
            near = near[:0]
        errors = np.array([self.leave_one_out(i) - chi2[i] for i in near])
        if len(errors) == 0:
            return Quality(float("nan"), float("nan"), 0, window)
        return Quality(float(np.sqrt(np.mean(errors ** 2))), float(np.max(np.abs(errors))),
                       len(errors), window)


def design_around(best, cov, bounds, count):
    """`count` parameter points around the answer to run before the surrogate is trained for
    sampling: the answer moved along the principal axes of its covariance, the axes of largest
    spread first, by +-2 standard errors, then +-1, then +-3, each clipped to the bounds.
    Points that clipping makes equal to the answer or to one another are left out."""
    best = np.asarray(best, dtype=float)
    low, high = box_of(bounds)
    if cov is None:
        raise ValueError("design_around: the answer has no covariance (an undetermined value)")
    variances, axes = np.linalg.eigh(np.asarray(cov, dtype=float))
    order = np.argsort(variances)[::-1]
    steps = [(axes[:, j] * np.sqrt(max(variances[j], 0.0))) for j in order]
    points = []
    for size in DESIGN_STEPS:
        for step in steps:
            for sign in (1.0, -1.0):
                point = np.clip(best + sign * size * step, low, high)
                if not any(np.allclose(point, p) for p in [best] + points):
                    points.append(point)
                if len(points) == count:
                    return np.array(points)
    return np.array(points).reshape(-1, len(best))
