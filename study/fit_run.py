"""The fit of the inverse analysis (see study.fit for the command).

The fit file (see study.fit_input) names the measured curve, the base "inp.dat" and the
parameters to fit.  Every evaluation runs kestriva through the study's case cache in the fit
directory, so a restarted fit re-uses every case already computed.  The objective is the vector
of load residuals at the measured depths of both branches, normalised by the measured maximum
load, minimised by lmfit's least-squares method within the bounds.  The Jacobian is built here
by forward differences with a relative step of a few per cent: the simulated load moves in
small jumps where a surface node enters or leaves contact and where the secant iteration
stops, so a step of a fraction of a per cent would differentiate that roughness instead of the
trend.  All perturbed cases of one Jacobian run concurrently in one call of the executors.

Results in the fit directory: fit_report.txt, fit_curve.csv, fit.png, fit_log.txt, best_inp.dat
and, with --map, fit_map.csv and fit_map.png.
"""
import time

import numpy as np

from post.kestriva_files import RunFileError
from study.fit_curve import failed_residuals, read_simulated, residuals, simulated_at
from study.fit_input import FitFileError

CASES_FOLDER = "cases"
LOG_FILE = "fit_log.txt"
SIGNIFICANT_DIGITS = 7
# Iteration ends when a step changes the parameters by less than XTOL of their size (0.3 %,
# a tenth of the finite-difference step and below the standard errors the noise of a measured
# curve allows) or the sum of squares by less than FTOL of it.  Finer steps would only follow
# the small jumps of the simulated curve.
XTOL = 3e-3
FTOL = 1e-4
GTOL = 1e-8


def case_value(value):
    """A parameter value as the case gets it: rounded to SIGNIFICANT_DIGITS, so that the case
    directories of a restarted fit (and the written inp.dat) hold readable numbers."""
    return float(f"{value:.{SIGNIFICANT_DIGITS}g}")


def default_runner():
    from study import run_cases
    return run_cases


class Objective:
    """Residual vectors of parameter points, each point one kestriva case through the cache."""

    def __init__(self, setup, jobs=None, slurm=None, runner=None, echo=print):
        self.setup = setup
        self.jobs, self.slurm = jobs, slurm
        self.runner = runner or default_runner()
        self.echo = echo
        self.cases_dir = setup.out / CASES_FOLDER
        self.memo = {}            # point (tuple of case values) -> (residuals, record)
        self.new_cases = 0        # cases computed by this invocation
        self.failures = 0
        self.evaluations = 0
        setup.out.mkdir(parents=True, exist_ok=True)
        self.log_path = setup.out / LOG_FILE
        self.log = open(self.log_path, "a", encoding="utf-8")

    def close(self):
        self.log.close()

    def note(self, text):
        self.log.write(text + "\n")
        self.log.flush()
        self.echo(text)

    def point(self, x):
        return tuple(case_value(v) for v in x)

    def describe(self, point):
        return "  ".join(f"{name} = {value:.7g}" for name, value in zip(self.setup.names, point))

    def run(self, points):
        """Residual vectors of the points; the points not yet known run in one call."""
        todo = list(dict.fromkeys(p for p in points if p not in self.memo))
        if todo:
            finished = self._finished_cases()
            records = self.runner(
                self.cases_dir, "kestriva", self.setup.base,
                [dict(zip(self.setup.names, p)) for p in todo], jobs=self.jobs,
                slurm=self.slurm, progress=False,
                **({"programs": {"kestriva": self.setup.program}} if self.setup.program else {}))
            self.new_cases += len({r["hash"] for r in records} - finished)
            for p, record in zip(todo, records):
                self.memo[p] = (self._residuals(p, record), record)
        return [self.memo[p][0] for p in points]

    def _finished_cases(self):
        return {path.parent.name for path in self.cases_dir.glob("*/record.json")}

    def _residuals(self, point, record):
        problem = case_problem(record)
        if problem is None:
            try:
                simulated = read_simulated(record["dir"])
            except (RunFileError, OSError, ValueError) as error:
                problem = f"its result cannot be read: {error}"
        if problem is not None:
            self.failures += 1
            self.note(f"  case {record['hash']} ({self.describe(point)}): failed: {problem}; "
                      "counted with a large residual")
            return failed_residuals(self.setup.curve, self.setup.weights)
        return residuals(self.setup.curve, simulated_at(self.setup.curve, simulated),
                         self.setup.weights)

    def residual(self, params):
        """lmfit's objective: the residuals at the parameter values."""
        point = self.point([params[name].value for name in self.setup.names])
        r = self.run([point])[0]
        self.evaluations += 1
        self.note(f"evaluation {self.evaluations}: {self.describe(point)}  "
                  f"sum of squares = {float(r @ r):.6g}  case {self.memo[point][1]['hash']}")
        return r

    def jacobian(self, x, *args, **kwargs):
        """Forward differences of the residuals, every perturbed case of the Jacobian in one
        call.  The step goes down instead of up where up would leave the bounds."""
        centre = self.point(x)
        points, steps = [], []
        for j, p in enumerate(self.setup.parameters):
            h = self.setup.step * max(abs(centre[j]), 1e-12)
            value = centre[j] + h if centre[j] + h <= p.max else max(centre[j] - h, p.min)
            moved = list(centre)
            moved[j] = case_value(value)
            points.append(tuple(moved))
            steps.append(moved[j] - centre[j])
        r0, *perturbed = self.run([centre] + points)
        self.note(f"  Jacobian at {self.describe(centre)}: {len(points)} perturbed cases")
        # A value whose bounds leave no room for a step keeps a zero column.
        return np.column_stack([(r - r0) / h if h else np.zeros_like(r0)
                                for r, h in zip(perturbed, steps)])


def case_problem(record):
    """Why a case's result cannot be used, or None."""
    if record["status"] != "ok":
        return record["message"] or f"kestriva ended with status {record['exit_code']}"
    unsettled = (record.get("outputs") or {}).get("unsettled", 0)
    if unsettled:
        return f"the iteration did not settle in {unsettled} steps"
    return None


# ---------------------------------------------------------------------------------------------
# The fit

def make_parameters(setup):
    import lmfit
    params = lmfit.Parameters()
    for p in setup.parameters:
        # lmfit wants Python identifiers; the inp.dat name is kept in the order of setup.names.
        params.add(identifier(p.name), value=p.start, min=p.min, max=p.max)
    return params


def identifier(name):
    return name.replace(".", "_")


class _Named:
    """lmfit's Parameters looked up by the inp.dat names."""

    def __init__(self, params):
        self.params = params

    def __getitem__(self, name):
        return self.params[identifier(name)]


def check_start(setup, objective):
    """The start point must run: a base that kestriva refuses stops the fit with its message."""
    point = objective.point([p.start for p in setup.parameters])
    objective.run([point])
    record = objective.memo[point][1]
    problem = case_problem(record)
    if problem is not None:
        raise FitFileError(f"{setup.path}: base: kestriva refuses {setup.base_path} with the "
                           f"start values ({objective.describe(point)}): {problem}")


def fit(setup, jobs=None, slurm=None, runner=None, echo=print):
    """Runs the fit; returns (lmfit result, objective)."""
    import lmfit
    objective = Objective(setup, jobs, slurm, runner, echo)
    objective.note(f"fit of {', '.join(setup.names)} to {setup.curve.path} "
                   f"({time.strftime('%Y-%m-%d %H:%M:%S')})")
    try:
        check_start(setup, objective)
        minimizer = lmfit.Minimizer(
            lambda params: objective.residual(_Named(params)), make_parameters(setup),
            jac=objective.jacobian, x_scale="jac", xtol=XTOL, ftol=FTOL, gtol=GTOL)
        # The evaluation budget goes to SciPy's solver, which ends within it normally; lmfit's
        # own limit would abort the fit without the covariance.
        minimizer.kws["max_nfev"] = setup.max_evaluations
        result = minimizer.minimize(method="least_squares")
    except BaseException:
        objective.close()
        raise
    return result, objective


def best_point(setup, result):
    return tuple(case_value(result.params[identifier(n)].value) for n in setup.names)
