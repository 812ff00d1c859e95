"""The local stage of the fit: a damped Gauss-Newton (Levenberg-Marquardt) search of the
chi-square from one start, with the Jacobian from central differences.

Contact events cut kestriva's steps, so the simulated curve is smooth in the material values and
a small difference step (`[fit] step`, a per cent of each value) gives the derivative; the same
Jacobian gives the covariance of the answer (study.fit.uncertainty).  Each iteration runs its
difference cases in one batch and then two trial points (the full and the half step) in one
more, so that two cores are busy in both.  A search that stops at its iteration limit or its
case budget says so: only a chi-square that the Gauss-Newton step would lower, or that a step
lowered, by less than SETTLED_CHI, or trials that no longer lower it, end a search as
converged.
"""
from dataclasses import dataclass

import numpy as np

# The search ends when the Gauss-Newton step would lower the chi-square by less than this, or
# an accepted step lowered it by less (far below the 1-sigma rise of 1 of the chi-square).
SETTLED_CHI = 0.05
START_DAMPING = 1e-3
# Trials that fail this many times in a row end the search at the current point.
MAX_FAILURES = 2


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


def gauss_newton_step(r, J, damping):
    """The Levenberg-Marquardt step: (JᵀJ + damping·diag(JᵀJ)) dx = -Jᵀr."""
    normal = J.T @ J
    scale = np.maximum(np.diag(normal), 1e-300)
    return np.linalg.lstsq(normal + damping * np.diag(scale), -J.T @ r, rcond=None)[0]


def within_bounds(setup, x):
    return [min(max(v, p.min), p.max) for v, p in zip(x, setup.parameters)]


def cases_left(setup, objective):
    """Cases the searches may still run: the budget less what the end of the fit may need
    (the narrow differences at the answer and the points of two profiles)."""
    return setup.max_cases - len(objective.memo) - 4 * len(setup.parameters)


def local_search(setup, objective, start):
    """Damped Gauss-Newton from start within the bounds; ends converged when the chi-square
    would fall, or fell, by less than SETTLED_CHI or trials stop lowering it; stopped at `[fit] max_evaluations` iterations or when the case budget is
    spent."""
    x, damping, failures = start, START_DAMPING, 0
    iteration, message, stopped = 0, "", True
    while True:
        r, J = jacobian(setup, objective, x)
        if iteration == setup.max_evaluations:
            message = f"stopped: iteration limit ({setup.max_evaluations}) reached"
            break
        if cases_left(setup, objective) < 2 * len(x) + 2:
            message = f"stopped: case budget ({setup.max_cases}) spent"
            break
        iteration += 1
        dx = gauss_newton_step(r, J, damping)
        target = within_bounds(setup, np.asarray(x) + dx)
        move = np.asarray(target) - x
        predicted = float(r @ r) - float(np.sum((r + J @ move) ** 2))
        if predicted < SETTLED_CHI:
            message, stopped = f"converged: the Gauss-Newton step would lower the " \
                               f"chi-square by less than {SETTLED_CHI:g}", False
            break
        trials = [objective.point(target),
                  objective.point(within_bounds(setup, np.asarray(x) + 0.5 * dx))]
        sums = objective.sum_of_squares(trials)
        k = int(np.argmin(sums))
        before = float(r @ r)
        if sums[k] < before:
            x, failures = trials[k], 0
            damping = max(damping / 10.0, 1e-6)
            objective.note(f"  local search from {objective.describe(start)}: iteration "
                           f"{iteration}: {objective.describe(x)}  chi-square {sums[k]:.6g}")
            if before - sums[k] < SETTLED_CHI:
                r, J = jacobian(setup, objective, x)
                message, stopped = f"converged: the chi-square fell by less than " \
                                   f"{SETTLED_CHI:g}", False
                break
        else:
            failures += 1
            damping *= 10.0
            if failures == MAX_FAILURES:
                message, stopped = "converged: no lower chi-square along the Gauss-Newton " \
                                   "step", False
                break
    return LocalEnd(start, x, float(r @ r), r, J, iteration, message, stopped)
