"""Warnings of the fit, printed and written in the report: where the answer is not to be taken
at face value.  Each check returns a list of texts (empty when all is well)."""
import math

import numpy as np

BOUND_FRACTION = 0.01
RELATIVE_ERROR = 0.10
REDUCED_CHI_LIMIT = 2.0
RUNS_Z_LIMIT = -2.58          # one-sided 0.5 % level of the runs test: too few sign changes


def at_bounds(setup, point):
    texts = []
    for value, p in zip(point, setup.parameters):
        for bound, side in ((p.min, "lower"), (p.max, "upper")):
            if abs(value - bound) <= BOUND_FRACTION * max(abs(bound), abs(value)):
                texts.append(f"{p.name} = {value:.6g} lies at or within 1 % of its {side} "
                             f"bound {bound:g}: the best value may lie beyond it; widen the "
                             "bounds or check the base input")
    return texts


def undetermined(setup, point, errors):
    """Values whose standard error exceeds RELATIVE_ERROR of them; for the depth offset, whose
    value may well be near zero, an error above RELATIVE_ERROR of the measured maximum depth
    in per cent (3 nm at 300 nm)."""
    texts = []
    remedy = "a deeper loading" if setup.curve.has_unloading() else \
        "an unloading branch (and a deeper loading)"
    for value, error, p in zip(point, errors, setup.parameters):
        if error is None or not math.isfinite(error):
            texts.append(f"{p.name}: no standard error; the curve does not determine it. "
                         f"{remedy.capitalize()} would determine it")
        elif not p.in_case:
            limit = RELATIVE_ERROR / 10.0 * setup.curve.h_max * 1000.0
            if error > limit:
                texts.append(f"{p.name} = {value:.4g} +/- {error:.3g} nm: the loading branch "
                             f"does not fix the depth zero to {limit:.2g} nm; more points "
                             "near first contact would")
        elif value and error > RELATIVE_ERROR * abs(value):
            texts.append(f"{p.name} = {value:.6g} +/- {error:.3g} ({error / abs(value):.0%}): "
                         f"the curve does not determine it; {remedy} would determine it")
    return texts


def runs_z(r):
    """z-score of the number of runs of one sign among the residuals (Wald-Wolfowitz): strongly
    negative when the residuals come in long runs, i.e. systematically."""
    signs = np.sign(r[r != 0.0])
    plus, minus = int(np.sum(signs > 0)), int(np.sum(signs < 0))
    n = plus + minus
    if plus == 0 or minus == 0:
        return -math.inf if n > 2 else 0.0
    runs = 1 + int(np.sum(signs[1:] != signs[:-1]))
    mean = 1.0 + 2.0 * plus * minus / n
    variance = (mean - 1.0) * (mean - 2.0) / (n - 1)
    return (runs - mean) / math.sqrt(variance) if variance > 0 else 0.0


def systematic(redchi, r):
    z = runs_z(r)
    if redchi > REDUCED_CHI_LIMIT and z < RUNS_Z_LIMIT:
        return [f"reduced chi-square {redchi:.3g} with the residuals in runs of one sign "
                f"(runs test z = {z:.2f}): the model does not describe the curve; the errors "
                "are scaled up but the values carry its bias"]
    return []


def not_unique(setup, ends, chis, errors, redchi):
    """Local ends as good as the best within the noise (sums of squares in noise units, `chis`,
    within max(1, redchi)) but apart from it by more than twice the errors."""
    texts = []
    best = min(range(len(ends)), key=lambda k: chis[k])
    for k, end in enumerate(ends):
        if k == best or chis[k] - chis[best] > max(1.0, redchi):
            continue
        apart = [p.name for p, a, b, e in zip(setup.parameters, ends[best].point, end.point,
                                              errors)
                 if e is not None and abs(a - b) > 2.0 * e]
        if apart:
            describe = lambda point: ", ".join(f"{n} = {v:.6g}" for n, v in zip(setup.names,
                                                                              point))
            texts.append(f"the answer is not unique: ({describe(ends[best].point)}) and "
                         f"({describe(end.point)}) fit equally well within the noise but lie "
                         f"apart in {', '.join(apart)} by more than their errors")
    return texts


def better_map_point(best_sum, map_sums, points, names, variance, redchi):
    """A map point whose sum of squares is lower than the best's by more than the noise
    allows: max(1, redchi) times the mean noise variance."""
    k = int(np.argmin(map_sums))
    if map_sums[k] < best_sum - max(1.0, redchi) * variance:
        where = ", ".join(f"{n} = {v:.6g}" for n, v in zip(names, points[k]))
        return [f"a map point ({where}) fits better than the reported best (sum of squares "
                f"{map_sums[k]:.4g} against {best_sum:.4g}): fit again from there"]
    return []
