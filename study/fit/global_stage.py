"""The global stage of the fit: a Latin hypercube over the bounds of the fitted values, all its
cases in one batch of the executors, ranked by their chi-square.

The chi-square of a coating's values may have more than one valley (a softer, harder-hardening
coating against a harder, softer-hardening one).  A few design points look at the whole box
first; the local stage starts from the given start and the best points of the design that lie
apart, and the report's uniqueness check (study.fit.alternatives) searches the box again on the
surrogate.
"""
import numpy as np
from scipy.stats import qmc

# Two points closer than this fraction of every parameter's range count as one start.
SEPARATION = 0.15


def design(setup, count, seed):
    """`count` points of a Latin hypercube over the bounds (scrambled, reproducible by seed)."""
    low = [p.min for p in setup.parameters]
    high = [p.max for p in setup.parameters]
    unit = qmc.LatinHypercube(d=len(low), seed=seed).random(count)
    return qmc.scale(unit, low, high)


def global_stage(setup, objective, start):
    """The start point and the design, run in one batch: [(chi-square, point)], best first."""
    points = [start] + [objective.point(x) for x in design(setup, setup.global_points,
                                                           setup.seed)]
    sums = objective.sum_of_squares(points)
    objective.note(f"global stage: {len(points)} points (Latin hypercube of "
                   f"{setup.global_points} and the start); best chi-square "
                   f"{min(sums):.6g}")
    return sorted(zip(sums, points))


def normalised(setup, point):
    return np.array([(v - p.min) / (p.max - p.min) for v, p in zip(point, setup.parameters)])


def distinct_starts(setup, ranked, count):
    """The best `count` points of the ranked list that lie apart from each other by more than
    SEPARATION of the range in at least one parameter."""
    starts = []
    for _, point in ranked:
        if all(np.max(np.abs(normalised(setup, point) - normalised(setup, other)))
               > SEPARATION for other in starts):
            starts.append(point)
        if len(starts) == count:
            break
    return starts
