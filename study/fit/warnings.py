"""Warnings of the fit, printed and written in the report: where the answer is not to be taken
at face value.  Each check returns a list of texts (empty when all is well)."""
import math

import numpy as np

BOUND_FRACTION = 0.01
RELATIVE_ERROR = 0.10
REDUCED_CHI_LIMIT = 2.0
RUNS_Z_LIMIT = -2.58          # one-sided 0.5 % level of the runs test: too few sign changes
# A point below the reported best by more than this chi-square (its 1-sigma rise) beats it.
BEATEN_MARGIN = 1.0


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
    """A reduced chi-square above REDUCED_CHI_LIMIT: the model misses the curve by more than
    the noise, whatever the signs of the residuals say (the runs test only adds how)."""
    if redchi <= REDUCED_CHI_LIMIT:
        return []
    z = runs_z(r)
    how = (f"the residuals come in runs of one sign (runs test z = {z:.2f}), so the model "
           "does not describe the curve and the values carry its bias"
           if z < RUNS_Z_LIMIT else
           f"the residuals change sign as noise would (runs test z = {z:.2f}): the noise may "
           "be larger than the fit takes it")
    return [f"reduced chi-square {redchi:.3g} is above {REDUCED_CHI_LIMIT:g}: {how}; the "
            "errors are scaled up by its square root"]


def stopped(names, ends):
    """Local searches that ended at their iteration limit or the case budget."""
    return [f"the local search from ({_describe(names, end.start)}) {end.message} at "
            f"({_describe(names, end.point)}): its end is not a converged minimum; raise "
            "[fit] max_evaluations or max_cases and run the fit again (its cases are kept)"
            for end in ends if end.stopped]


def beaten(names, best_chi, evaluated):
    """A point evaluated anywhere in the fit (design, differences, profiles, map) whose
    chi-square lies below the reported best's by more than BEATEN_MARGIN: the search missed
    it.  evaluated: point -> chi-square."""
    if not evaluated:
        return []
    point, chi = min(evaluated.items(), key=lambda item: item[1])
    if chi >= best_chi - BEATEN_MARGIN:
        return []
    where = ", ".join(f"{n} = {v:.6g}" for n, v in zip(names, point))
    return [f"an evaluated point ({where}) has chi-square {chi:.6g}, below the reported "
            f"best's {best_chi:.6g}: the search did not find the minimum; fit again with "
            "that point as the start"]


def start_dependent(setup, ends, chis, errors, redchi):
    """Local ends apart from the best by more than twice the errors: as good within the
    noise (chi-square within max(1, redchi)) the answer is not unique; worse, the answer
    depended on the start."""
    texts = []
    best = min(range(len(ends)), key=lambda k: chis[k])
    for k, end in enumerate(ends):
        if k == best:
            continue
        apart = [p.name for p, a, b, e in zip(setup.parameters, ends[best].point, end.point,
                                              errors)
                 if e is not None and abs(a - b) > 2.0 * e]
        if not apart:
            continue
        there = f"({_describe(setup.names, end.point)}, chi-square {chis[k]:.6g})"
        if chis[k] - chis[best] <= max(1.0, redchi):
            texts.append(f"the answer is not unique: ({_describe(setup.names, ends[best].point)})"
                         f" and {there} fit equally well within the noise but lie apart in "
                         f"{', '.join(apart)} by more than twice their errors")
        else:
            texts.append(f"the answer depends on the start: the search from "
                         f"({_describe(setup.names, end.start)}) ended at {there}, apart in "
                         f"{', '.join(apart)} by more than twice the errors")
    return texts


def formulation(setup):
    if setup.formulation == "axisymmetric":
        return []
    return [f"the cases run in the {setup.formulation} formulation, whose loads are not those "
            "of a solid of revolution: the fitted values describe that model, not the "
            "material; fit in formulation = \"axisymmetric\""]


def outside(count, total):
    if not count:
        return []
    return [f"{count} of {total} measured bins lie beyond the simulated branches of the best "
            "case and are compared with a branch's end: check the record's segments"]


def _describe(names, point):
    return ", ".join(f"{n} = {v:.6g}" for n, v in zip(names, point))
