"""How sure and how unique the fitted answer is: after the least squares, a surrogate of the
residual vector (study.fit.surrogate) trained on the fit's own cases and a few design points
around the answer, the posterior of the values sampled on it (study.fit.posterior), and a search
for other values whose curves agree with the record within the noise (study.fit.alternatives),
each alternative checked by a real case and set against experiments that would tell it from the
answer: a loading to twice the peak load, the cone of 42.28° half-angle, and an unloading from
half the peak load.

Design points that differ only in the depth offset share a case, so the design adds points in
the offset freely.
"""
from dataclasses import dataclass, field, replace

import numpy as np

from study.fit import alternatives, posterior
from study.fit.curve import measured_slope
from study.fit.fitfile import H0, unit
from study.fit.local_stage import local_search
from study.fit.program import LOADING, UNLOADING, Stage, peak_load, scaled_peaks
from study.fit.surrogate import Surrogate, design_around

# Design points around the answer per fitted value.
DESIGN_PER_VALUE = 2
# Training points whose chi-square lies this far above the answer's are left out: a surrogate
# of the whole box would be coarse where the posterior lives.
TRAINING_WINDOW = 2000.0
SECOND_CONE = 42.28       # deg, the cone of a cube-corner indenter's projected area
# Real Gauss-Newton iterations that follow a distinct minimum of a surrogate.
REFINE = 3
POSTERIOR_PNG = "fit_posterior.png"
ALTERNATIVES_PNG = "fit_alternatives.png"


class Tempered:
    """A surrogate whose residuals are divided by the square root of `factor` (its chi-square
    by factor)."""

    def __init__(self, surrogate, factor):
        self.surrogate, self.scale = surrogate, 1.0 / np.sqrt(factor)

    def predict(self, x):
        return self.surrogate.predict(x) * self.scale

    def chi2(self, x):
        return self.surrogate.chi2(x) * self.scale ** 2


@dataclass
class Checks:
    quality: object = None          # surrogate.Quality
    posterior: object = None        # posterior.Posterior
    stat_errors: list = None        # statistical errors the posterior is set against
    found: object = None            # alternatives.Search
    separations: list = None
    cases: int = 0                  # kestriva cases the checks added
    temper: float = 1.0             # the reduced chi-square the chi-square is divided by
    warnings: list = field(default_factory=list)
    problem: str = ""               # why a check could not run


def statistical_errors(end):
    """The errors of the chi-square alone ((JᵀJ)⁻¹ of the residuals in noise units), the ones a
    posterior of exp(-chi-square/2) reproduces where the objective is quadratic."""
    normal = end.jacobian.T @ end.jacobian
    try:
        return np.sqrt(np.clip(np.diag(np.linalg.inv(normal)), 0.0, None))
    except np.linalg.LinAlgError:
        return None


def training_set(objective, best_chi, window=TRAINING_WINDOW):
    """The evaluated points within `window` of chi-square of the answer, and their residuals;
    the cases that failed are left out."""
    points, residuals = [], []
    for point, r in objective.residual_memo.items():
        chi = float(r @ r)
        if objective.failed(point):
            continue
        if np.all(np.isfinite(r)) and chi < best_chi + window:
            points.append(point)
            residuals.append(r)
    return np.array(points, dtype=float), np.array(residuals)


def run_checks(setup, objective, result, echo=print):
    """The posterior and the search for alternatives of a finished fit; a Checks."""
    checks = Checks()
    end = next(e for e in result.ends if e.point == result.best)
    errors = statistical_errors(end)
    if errors is None or result.covar is None:
        checks.problem = "the covariance of the answer is not defined"
        return checks
    bounds = [(p.min, p.max) for p in setup.parameters]
    # Where the model misses the curve by more than the noise (reduced chi-square above 1),
    # the chi-square is tempered by it, as the covariance is scaled: the posterior and the
    # search then measure "within the noise" on the misfit actually left.
    temper = max(1.0, result.redchi)
    cov = np.linalg.inv(end.jacobian.T @ end.jacobian) * temper
    before = objective.cases
    design = [objective.point(x) for x in design_around(
        np.array(result.best), cov, bounds, DESIGN_PER_VALUE * len(setup.parameters))]
    objective.run(design)
    points, residuals = training_set(objective, result.chisqr)
    try:
        surrogate = Surrogate.fit(points, residuals, bounds)
    except ValueError as error:
        checks.problem = f"no surrogate: {error}"
        return checks
    checks.quality = surrogate.quality()
    checks.temper = temper
    surrogate = Tempered(surrogate, temper)
    if not checks.quality.adequate:
        checks.warnings.append(
            f"the surrogate of the residuals misses the real chi-square near the answer "
            f"({checks.quality.text()}): the posterior and the search for other values are "
            "rough; more cases around the answer ([fit] max_cases) would sharpen them")
    echo(f"posterior: sampling on the surrogate of {len(points)} cases")
    checks.posterior = posterior.sample(surrogate, np.array(result.best), cov, bounds)
    checks.stat_errors = list(errors * np.sqrt(temper))
    names, units = setup.names, [unit(n) for n in setup.names]
    posterior.plot_corner(setup.out / POSTERIOR_PNG, names, units, checks.posterior.samples,
                          np.array(result.best), held=setup.held)
    echo("alternatives: searching the bounds on the surrogates")
    found = alternatives.search(surrogate, np.array(result.best), cov, bounds)
    distinct = [a for a in found.alternatives if a.kind == alternatives.DISTINCT]
    distinct += far_minima(setup, objective, result, cov, bounds, distinct)
    valley = [a for a in found.alternatives if a.kind != alternatives.DISTINCT]
    confirmed = alternatives.confirm(valley, lambda points: [r / np.sqrt(temper) for r in
                                                             objective.run(points)],
                                     result.chisqr / temper, found.threshold)
    confirmed += refine(setup, objective, result, distinct, np.sqrt(np.diag(cov)),
                        found.threshold * temper)
    found.alternatives = sorted(confirmed, key=lambda a: a.chi2)
    checks.found = found
    real = [a for a in confirmed if a.confirmed]
    if real:
        checks.separations = alternatives.separation(
            np.array(result.best), real, experiments(setup, objective), found.threshold)
        _plot(setup, objective, result, real)
        for a in real:
            where = ", ".join(f"{n} = {v:.5g}" for n, v in zip(names, a.point))
            checks.warnings.append(
                f"the answer is not unique: ({where}) fits the record as well within the noise "
                f"(chi-square {a.real_delta_chi2:+.3g} over the answer's; {a.kind})")
    checks.separations = checks.separations if real else None
    checks.cases = objective.cases - before
    return checks


def far_minima(setup, objective, result, cov, bounds, known):
    """Distinct minima of a surrogate trained on every case of the fit (the global design
    too), away from the answer's neighbourhood, that the local surrogate cannot see."""
    points, residuals = training_set(objective, result.chisqr, window=np.inf)
    try:
        wide = Tempered(Surrogate.fit(points, residuals, bounds), max(1.0, result.redchi))
    except ValueError:
        return []
    search = alternatives.search(wide, np.array(result.best), cov, bounds)
    low, high = np.array(bounds, dtype=float).T
    return [a for a in search.alternatives if a.kind == alternatives.DISTINCT and not any(
        np.all(np.abs(a.point - k.point) <= alternatives.SAME_POINT * (high - low))
        for k in known)]


def refine(setup, objective, result, candidates, errors, threshold):
    """Each distinct minimum of a surrogate followed by a short real local search (REFINE
    iterations): it is confirmed where that search ends within the threshold of the answer's
    chi-square and still apart from it by more than the alternatives' separation."""
    limited = replace(setup, max_evaluations=REFINE, max_cases=setup.max_cases + 100)
    out = []
    for candidate in candidates:
        end = local_search(limited, objective, objective.point(candidate.point))
        point = np.array(end.point, dtype=float)
        away = np.abs(point - np.array(result.best)) / errors
        delta = end.sum_of_squares - result.chisqr
        out.append(replace(candidate, point=point, real_chi2=end.sum_of_squares,
                           real_delta_chi2=delta, errors_away=float(np.max(away)),
                           value=int(np.argmax(away)),
                           confirmed=bool(delta <= threshold
                                          and np.max(away) > alternatives.SEPARATION)))
    return out


def experiments(setup, objective):
    """Experiments that might tell two answers apart: name -> callable(point) -> the depths of
    the simulated steps in units of a typical depth noise of a measured bin (both points run
    the same load program, so their steps lie at the same loads)."""
    curve = setup.curve
    typical = float(np.median(objective.noise / np.concatenate(
        [measured_slope(b) for b in curve.branches]))) * 1000.0
    density = np.sqrt(curve.points / max(sum(s.steps for s in setup.stages), 1))
    half = [Stage(LOADING, peak_load(curve, curve.branches[0])[0] / 2.0, "mN", setup.steps),
            Stage(UNLOADING, None, "", setup.unloading_steps)]

    def depths(stages, extra=None):
        def curve_of(point):
            simulated = objective.simulate(tuple(float(v) for v in point), stages, extra)
            if simulated is None:
                return np.full(sum(s.steps for s in stages) + len(stages), np.nan)
            return np.concatenate([b.depth for b in simulated]) * 1000.0 / typical * density
        return curve_of

    return {"a loading to twice the peak load": depths(scaled_peaks(setup.stages, 2.0)),
            f"a cone of {SECOND_CONE:g} deg": depths(setup.stages, {"alpha": SECOND_CONE}),
            "an unloading from half the peak load": depths(half)}


def _plot(setup, objective, result, real):
    from study.fit.report import simulated_curve
    measured = (np.concatenate([b.depth for b in setup.curve.branches]) * 1000.0,
                np.concatenate([b.load for b in setup.curve.branches]))
    answer = simulated_curve(setup, objective, result.best)
    others = []
    for a in real:
        point = objective.point(a.point)
        h, p = simulated_curve(setup, objective, point)
        others.append((", ".join(f"{n} = {v:.5g} {unit(n)}" for n, v in zip(setup.names, point)
                                 if n != H0), h, p))
    alternatives.plot_alternatives(setup.out / ALTERNATIVES_PNG, measured, answer, others,
                                   objective.noise, held=setup.held)


def report_lines(setup, checks):
    names, units = setup.names, [unit(n) for n in setup.names]
    if checks.problem:
        return [f"Posterior and other values: not computed ({checks.problem})"]
    tempered = (f"; the chi-square divided by the reduced chi-square {checks.temper:.3g}, as "
                "the covariance is scaled" if checks.temper > 1.0 else "")
    lines = [f"Posterior of the values (MCMC on a surrogate of the residuals; "
             f"{checks.quality.text()}; {checks.cases} cases added to train and check it"
             f"{tempered}; the covariance error here is that of the chi-square alone, before "
             "the errors of the held quantities):"]
    lines += posterior.report_lines(names, units, checks.posterior, checks.stat_errors)
    lines += [""] + alternatives.report_lines(names, units, checks.found, checks.separations)
    return lines


def as_json(setup, checks):
    names, units = setup.names, [unit(n) for n in setup.names]
    if checks.problem:
        return {"problem": checks.problem}
    return {"surrogate": {"rms_chi2_error": checks.quality.rms,
                          "adequate": checks.quality.adequate},
            "posterior": posterior.as_json(names, units, checks.posterior, checks.stat_errors),
            "alternatives": alternatives.as_json(names, units, checks.found,
                                                 checks.separations),
            "cases": checks.cases}
