"""The fit: the global stage, local searches from the best distinct points of it, and the
uncertainty and warnings of the best local end."""
import time
from dataclasses import dataclass, field

import numpy as np

from study.fit import answer_checks, uncertainty, warnings
from study.fit.global_stage import distinct_starts, global_stage
from study.fit.local_stage import local_search
from study.fit.curve import outside_count
from study.fit.objective import Objective, check_start


@dataclass
class FitResult:
    best: tuple
    ends: list                   # LocalEnd of every local search, in the order run
    chis: list                   # chi-square of each end
    noise: object                # uncertainty.Noise
    chisqr: float                # chi-square of the best point
    sum_of_squares: float
    redchi: float
    covar: object                # ndarray or None
    stderr: list
    profile: dict                # parameter name -> (low, high) from the profile of the
    #                              chi-square
    message: str
    global_points: int
    warnings: list = field(default_factory=list)
    held: dict = field(default_factory=dict)   # held quantity -> error it adds to each value
    checks: object = None        # answer_checks.Checks: posterior and other values

    @property
    def correlation(self):
        return uncertainty.correlation(self.covar)


def chi_square(r, sigma):
    return float(np.sum((r / sigma) ** 2))


def fit(setup, jobs=None, slurm=None, runner=None, echo=print):
    """Runs the fit; returns (FitResult, objective)."""
    objective = Objective(setup, jobs, slurm, runner, echo)
    objective.note(f"fit of {', '.join(setup.names)} to {setup.curve.path} "
                   f"({time.strftime('%Y-%m-%d %H:%M:%S')})")
    try:
        start = check_start(setup, objective)
        ranked = global_stage(setup, objective, start)
        # The given start always gets a search of its own: it is the user's knowledge of the
        # material, and the design may miss the narrow valley of the answer.
        starts = distinct_starts(setup, [(-np.inf, start)] + ranked, setup.local_starts)
        ends = [local_search(setup, objective, point) for point in starts]
        result = assess(setup, objective, ends, len(ranked))
        if setup.posterior:
            result.checks = answer_checks.run_checks(setup, objective, result, objective.note)
            result.warnings += result.checks.warnings
            add_beaten(setup, objective, result)
    except BaseException:
        objective.close()
        raise
    for text in result.warnings:
        objective.note(f"WARNING: {text}")
    return result, objective


def assess(setup, objective, ends, global_points):
    noise = setup.noise_model
    sigma = noise.sigma
    chis = [chi_square(end.residuals, sigma) for end in ends]
    k = int(np.argmin(chis))
    end = ends[k]
    count = len(setup.parameters)
    redchi = uncertainty.reduced_chi_square(end.residuals, sigma, count)
    cov = uncertainty.covariance(end.jacobian, sigma, redchi)
    held = {}
    if cov is not None:
        extra, held = uncertainty.nuisance_covariance(setup, objective, end)
        cov = cov + extra
    errors = uncertainty.standard_errors(cov, count)
    profile = {}
    if cov is not None:
        for j in range(count):
            profile[setup.names[j]] = uncertainty.profile_interval(setup, objective, end, cov,
                                                                   sigma, j, redchi)
    result = FitResult(best=end.point, ends=ends, chis=chis, noise=noise, chisqr=chis[k],
                       sum_of_squares=end.sum_of_squares, redchi=redchi, covar=cov,
                       stderr=errors, profile=profile, message=end.message,
                       global_points=global_points, held=held)
    result.warnings = (warnings.formulation(setup) + warnings.at_bounds(setup, end.point)
                       + warnings.undetermined(setup, end.point, errors)
                       + warnings.systematic(redchi, end.residuals / sigma)
                       + warnings.stopped(setup.names, ends)
                       + warnings.start_dependent(setup, ends, chis, errors, redchi)
                       + warnings.outside(outside_bins(setup, objective, end.point),
                                          len(end.residuals)))
    add_beaten(setup, objective, result)
    return result


def add_beaten(setup, objective, result):
    """Adds the warning of an evaluated point better than the best, once."""
    evaluated = {p: float(r @ r) for p, r in objective.residual_memo.items()}
    for text in warnings.beaten(setup.names, result.chisqr, evaluated):
        if text not in result.warnings:
            result.warnings.append(text)


def outside_bins(setup, objective, point):
    simulated = objective.simulated(point)
    if simulated is None:
        return 0
    return outside_count(setup.curve, simulated, setup.h0(point), setup.control)


def best_point(setup, result):
    return result.best
