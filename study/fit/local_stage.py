"""The local stage of the fit: a damped Gauss-Newton search from one start, with the Jacobian
from central differences over a wide step.

The simulated load moves in small jumps where a surface node enters or leaves contact, so the
objective is a staircase on top of a smooth trend.  A difference step of a fraction of a per
cent differentiates the jumps; the step here (`[fit] step`, a few per cent of each value on
either side) spans many of them, so the Jacobian follows the trend.  The same Jacobian gives the
covariance of the answer (study.fit.uncertainty).  Where the trend is weak against the jumps
(the hardening stress moves the load little), even that is not enough far from the answer: the
search starts with WIDENING times the step and halves it each time the search settles, down to
the step itself.  Each iteration runs its difference cases in one batch and then two trial
points (the full and the half Gauss-Newton step) in one more, so that two cores are busy in
both.
"""
from dataclasses import dataclass

import numpy as np

# The search ends when the Gauss-Newton step is below this fraction of the difference step in
# every value: finer moves are below what the wide differences resolve.
MIN_MOVE = 0.3
START_DAMPING = 1e-3
# Trials that fail this many times in a row end the search at the current step.
MAX_FAILURES = 2
WIDENING = 4.0


@dataclass
class LocalEnd:
    start: tuple
    point: tuple
    sum_of_squares: float
    residuals: np.ndarray
    jacobian: np.ndarray        # at point
    iterations: int
    message: str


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
    """Damped Gauss-Newton from start within the bounds, on a difference step that narrows from
    WIDENING times `[fit] step` to it; ends when the step is below MIN_MOVE of the difference
    step or trials stop lowering the sum of squares at the narrowest difference step, at
    `[fit] max_evaluations` iterations, or when the case budget is spent."""
    x, damping, failures = start, START_DAMPING, 0
    widening = WIDENING
    iteration, message = 0, f"iteration limit ({setup.max_evaluations}) reached"
    while True:
        r, J = jacobian(setup, objective, x, setup.step * widening)
        if iteration == setup.max_evaluations:
            break
        if cases_left(setup, objective) < 2 * len(x) + 2:
            message = f"case budget ({setup.max_cases}) spent"
            break
        iteration += 1
        dx = gauss_newton_step(r, J, damping)
        steps = np.array([difference_step(setup, j, v, setup.step * widening)
                          for j, v in enumerate(x)])
        target = within_bounds(setup, np.asarray(x) + dx)
        settled = np.all(np.abs(np.asarray(target) - x) < MIN_MOVE * steps)
        if not settled:
            trials = [objective.point(target),
                      objective.point(within_bounds(setup, np.asarray(x) + 0.5 * dx))]
            sums = objective.sum_of_squares(trials)
            k = int(np.argmin(sums))
            if sums[k] < float(r @ r):
                x, failures = trials[k], 0
                damping = max(damping / 10.0, 1e-6)
            else:
                failures += 1
                damping *= 10.0
                settled = failures == MAX_FAILURES
        if settled:
            if widening > 1.0:
                widening, failures, damping = max(widening / 2.0, 1.0), 0, START_DAMPING
                continue
            message = "converged: the Gauss-Newton step is below the resolution of the " \
                      "difference step" if failures < MAX_FAILURES else \
                      "converged: no lower sum of squares along the Gauss-Newton step"
            break
        objective.note(f"  local search from {objective.describe(start)}: iteration "
                       f"{iteration}: {objective.describe(x)}  sum of squares "
                       f"{objective.sum_of_squares([x])[0]:.6g}")
    if widening != 1.0:
        r, J = jacobian(setup, objective, x)
    return LocalEnd(start, x, float(r @ r), r, J, iteration, message)
