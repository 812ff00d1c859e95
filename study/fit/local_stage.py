"""The local stage of the fit: a trust-region least-squares search of the chi-square from one
start within the bounds (SciPy's least_squares, method "trf", on the values scaled to their
bounds), with the Jacobian from central differences.

Contact events cut kestriva's steps, so the simulated curve is smooth in the material values and
a small difference step (`[fit] step`, a per cent of each value) gives the derivative; the same
Jacobian gives the covariance of the answer (study.fit.uncertainty).  The difference cases of a
Jacobian run in one batch, so that two cores are busy.  A search that stops at its iteration
limit or its case budget says so; a search converges when an accepted step lowers the chi-square
by less than SETTLED_CHI (far below its 1-sigma rise of 1) or by SciPy's tolerances.
"""
from dataclasses import dataclass

import numpy as np
from scipy.optimize import least_squares

# The search converges when an accepted step lowers the chi-square by less than this (far
# below the 1-sigma rise of 1 of the chi-square).
SETTLED_CHI = 0.05
# Relative tolerances of SciPy's search on the values scaled to their bounds and on the cost.
X_TOLERANCE = 1e-6
F_TOLERANCE = 1e-6


@dataclass
class LocalEnd:
    start: tuple
    point: tuple
    sum_of_squares: float
    residuals: np.ndarray
    jacobian: np.ndarray        # at point
    iterations: int
    message: str
    stopped: bool = False       # ended by its iteration limit or the case budget


def difference_step(setup, j, value, step=None):
    """The difference step of value j at `value`: `step` (relative; default `[fit] step`) of
    the value, or for a value with an absolute step (the depth offset) that step widened as
    `step` is over `[fit] step`."""
    p = setup.parameters[j]
    relative = step or setup.step
    if p.step is not None:
        return p.step * relative / setup.step
    return relative * max(abs(value), 1e-12)


def difference_points(setup, objective, centre, step=None):
    """For each value the points one step below and above the centre, kept within the bounds
    (one-sided at a bound)."""
    pairs = []
    for j, p in enumerate(setup.parameters):
        h = difference_step(setup, j, centre[j], step)
        pair = []
        for value in (max(centre[j] - h, p.min), min(centre[j] + h, p.max)):
            moved = list(centre)
            moved[j] = value
            pair.append(objective.point(moved))
        pairs.append(pair)
    return pairs


def jacobian(setup, objective, centre, step=None):
    """Residuals at the centre and their central-difference Jacobian, all cases in one batch.
    A value whose bounds leave no room for a step keeps a zero column."""
    pairs = difference_points(setup, objective, centre, step)
    flat = [centre] + [p for pair in pairs for p in pair]
    r0, *moved = objective.run(flat)
    columns = []
    for j, (down, up) in enumerate(pairs):
        h = up[j] - down[j]
        columns.append((moved[2 * j + 1] - moved[2 * j]) / h if h else np.zeros_like(r0))
    return r0, np.column_stack(columns)


def within_bounds(setup, x):
    return [min(max(v, p.min), p.max) for v, p in zip(x, setup.parameters)]


def cases_left(setup, objective):
    """Cases the searches may still run: the budget less what the end of the fit may need
    (the narrow differences at the answer and the points of two profiles)."""
    return setup.max_cases - objective.cases - 4 * len(setup.parameters)


class _Stop(Exception):
    """Ends the search from inside SciPy's loop: `converged` or stopped, with the message."""

    def __init__(self, message, converged):
        super().__init__(message)
        self.message, self.converged = message, converged


class _Search:
    """The residuals and the Jacobian of the scaled values u = (x - min)/(max - min), with the
    iteration's bookkeeping: the best point, its chi-square and the Jacobians computed."""

    def __init__(self, setup, objective, start):
        self.setup, self.objective, self.start = setup, objective, start
        self.low = np.array([p.min for p in setup.parameters])
        self.width = np.array([p.max - p.min for p in setup.parameters])
        self.best, self.best_chi = start, None
        self.jacobians = 0

    def point(self, u):
        return self.objective.point(within_bounds(self.setup, self.low + np.asarray(u)
                                                  * self.width))

    def scaled(self, x):
        return (np.asarray(x, dtype=float) - self.low) / self.width

    def residuals(self, u):
        point = self.point(u)
        r = self.objective.run([point])[0]
        chi = float(r @ r)
        if self.best_chi is None or chi < self.best_chi:
            gain = None if self.best_chi is None else self.best_chi - chi
            self.best, self.best_chi = point, chi
            if gain is not None:
                self.objective.note(f"  local search from {self.objective.describe(self.start)}"
                                    f": {self.objective.describe(point)}  chi-square {chi:.6g}")
                if gain < SETTLED_CHI:
                    raise _Stop(f"converged: a step lowered the chi-square by less than "
                                f"{SETTLED_CHI:g}", True)
        return r

    def jacobian(self, u):
        if self.jacobians == self.setup.max_evaluations:
            raise _Stop(f"stopped: iteration limit ({self.setup.max_evaluations}) reached",
                        False)
        if cases_left(self.setup, self.objective) < 2 * len(u) + 2:
            raise _Stop(f"stopped: case budget ({self.setup.max_cases}) spent", False)
        self.jacobians += 1
        _, J = jacobian(self.setup, self.objective, self.point(u))
        return J * self.width


def local_search(setup, objective, start):
    """The trust-region search from start within the bounds; ends converged when a step lowers
    the chi-square by less than SETTLED_CHI or by SciPy's tolerances, stopped at `[fit]
    max_evaluations` Jacobians or when the case budget is spent."""
    search = _Search(setup, objective, start)
    try:
        fit = least_squares(search.residuals, search.scaled(start), jac=search.jacobian,
                            bounds=(0.0, 1.0), method="trf", x_scale="jac",
                            xtol=X_TOLERANCE, ftol=F_TOLERANCE, gtol=1e-10,
                            max_nfev=20 * (setup.max_evaluations + 1))
        message = f"converged: {fit.message[0].lower() + fit.message[1:]}" if fit.status > 0 \
            else f"stopped: iteration limit ({setup.max_evaluations}) reached"
        stopped = fit.status <= 0
    except _Stop as stop:
        message, stopped = stop.message, not stop.converged
    point = search.best
    r, J = jacobian(setup, objective, point)
    return LocalEnd(start, point, float(r @ r), r, J, search.jacobians, message, stopped)
