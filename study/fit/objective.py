"""The objective of the fit: the residual vector of a parameter point, each point one kestriva
case through the case cache of the fit directory.

Every case runs the record's own load program (study.fit.program) as kestriva's stage file.
The residuals are the load differences (simulated - measured) at the measured bins of every
branch over the noise of each bin, weighted per branch (study.fit.curve): their sum of squares is
the chi-square.
Every batch of points runs in one call of the study's executors, so the cases of a batch run
concurrently; a point already known is not run again, and a restarted fit finds every case of
the earlier run in the cache.
"""
import numpy as np

from post import material_terms
from study.cases import prune
from post.kestriva_files import RunFileError
from study.fit.curve import failed_residuals, read_simulated, residuals
from study.fit.fitfile import FitFileError
from study.fit.program import LOADING, Stage, write_stage_file
from study.fit.ties import TieError

CASES_FOLDER = "cases"
# A measured maximum load this many times above or below the simulated one at the start point
# means a wrong unit rather than a wrong material value; so does a depth this many times off
# (the load of a cone grows as the square of the depth).
UNITS_RATIO = 10.0
DEPTH_RATIO = UNITS_RATIO ** 0.5
LOG_FILE = "fit_log.txt"
SIGNIFICANT_DIGITS = 7


def case_value(value):
    """A parameter value as the case gets it: rounded to SIGNIFICANT_DIGITS, so that the case
    directories of a restarted fit (and the written inp.dat) hold readable numbers."""
    return float(f"{value:.{SIGNIFICANT_DIGITS}g}")


def default_runner():
    from study import run_cases
    return run_cases


def case_changes(setup, point):
    """The inp.dat values (or material terms) a case of the point changes over the fit's base:
    the one place that builds what a kestriva case of the fit runs on."""
    return setup.case_changes(point)


def case_key(setup, point):
    """What tells the cases of points apart: the case's changes, rounded as the case gets
    them.  Points that differ only in the depth offset share a case."""
    return tuple(sorted((name, case_value(value))
                        for name, value in case_changes(setup, point).items()))


class Objective:
    """Residual vectors of parameter points, each distinct case one kestriva run through the
    cache; the depth offset of a point shifts the measured curve and runs nothing."""

    def __init__(self, setup, jobs=None, slurm=None, runner=None, echo=print):
        self.setup = setup
        self.jobs, self.slurm = jobs, slurm
        self.runner = runner or default_runner()
        self.echo = echo
        self.cases_dir = setup.out / CASES_FOLDER
        self.memo = {}            # case key -> (simulated branches or None, record)
        self.beside = {}          # (changes, stage file) -> the same, cases of other programs
        self.residual_memo = {}   # point (tuple of values) -> residuals
        self.new_cases = 0        # cases computed by this invocation
        self.failures = 0
        self.batches = 0
        setup.out.mkdir(parents=True, exist_ok=True)
        self.log_path = setup.out / LOG_FILE
        self.log = open(self.log_path, "a", encoding="utf-8")
        self.stage_file = write_stage_file(setup.out, setup.stages,
                                           f"the load program of {setup.curve.path}")
        self.options = dict(setup.options, stages=str(self.stage_file))

    def close(self):
        self.log.close()

    def prune(self):
        """Leaves in each case directory of the fit what a restart reads."""
        for _, record in list(self.memo.values()) + list(self.beside.values()):
            if record.get("dir") is not None:
                prune(record["dir"], ("log.txt",))

    def note(self, text):
        self.log.write(text + "\n")
        self.log.flush()
        self.echo(text)

    def point(self, x):
        return tuple(case_value(v) for v in x)

    def describe(self, point):
        return "  ".join(f"{name} = {value:.7g}" for name, value in zip(self.setup.names, point))

    def run(self, points):
        """Residual vectors of the points; the cases not yet known run in one call."""
        keys = {p: self._key(p) for p in points}
        todo = {}
        for p in points:
            if keys[p] not in self.memo and keys[p] not in todo:
                todo[keys[p]] = p
        runnable = {}
        for key, p in todo.items():
            problem = self._refused(p)
            if problem is None:
                runnable[key] = p
            else:
                self.memo[key] = (None, {"hash": "-", "status": "refused", "message": problem,
                                         "exit_code": None})
                self._failed(p, problem)
        if runnable:
            finished = self._finished_cases()
            records = self.runner(
                self.cases_dir, "kestriva", self.setup.base,
                [dict(key) for key in runnable], jobs=self.jobs,
                slurm=self.slurm, progress=False, options=self.options,
                **({"programs": {"kestriva": self.setup.program}} if self.setup.program else {}))
            self.batches += 1
            self.new_cases += len({r["hash"] for r in records} - finished)
            for (key, p), record in zip(runnable.items(), records):
                self.memo[key] = (self._simulated(p, record), record)
        for p in points:
            if p not in self.residual_memo:
                self.residual_memo[p] = self._residuals(p, self.memo[keys[p]][0])
        return [self.residual_memo[p] for p in points]

    def simulate(self, point, stages, extra=None):
        """The simulated branches of a point run on another load program and, with `extra`,
        other base values (a case of its own, outside the fit's memo of its program); None for
        a case that failed."""
        path = write_stage_file(self.setup.out, stages, "a load program beside the record's")
        changes = dict(self._key(point), **(extra or {}))
        key = (tuple(sorted(changes.items())), str(path))
        if key not in self.beside:
            finished = self._finished_cases()
            records = self.runner(
                self.cases_dir, "kestriva", self.setup.base, [changes], jobs=self.jobs,
                slurm=self.slurm, progress=False, options=dict(self.options, stages=str(path)),
                **({"programs": {"kestriva": self.setup.program}} if self.setup.program else {}))
            self.batches += 1
            record = records[0]
            self.new_cases += record["hash"] not in finished
            simulated = None
            if case_problem(record) is None:
                try:
                    simulated = read_simulated(record["dir"], stages)
                except (RunFileError, OSError, ValueError):
                    simulated = None
            self.beside[key] = (simulated, record)
        return self.beside[key][0]

    def residuals_with_program(self, point, stages):
        """The residual vector of a point run on another load program, or None."""
        simulated = self.simulate(point, stages)
        return None if simulated is None else self._residuals(point, simulated)

    def sum_of_squares(self, points):
        return [float(r @ r) for r in self.run(points)]

    @property
    def cases(self):
        """kestriva cases of the fit: of its program and of the programs beside it."""
        return len(self.memo) + len(self.beside)

    def failed(self, point):
        """Whether the case of a point gave no usable result (or never ran)."""
        return self.memo.get(self._key(point), (None,))[0] is None

    def record(self, point):
        return self.memo[self._key(point)][1]

    def simulated(self, point):
        return self.memo[self._key(point)][0]

    def _key(self, point):
        """The case key of a point; a point whose tied values have no finite real value has
        no case and a key of its own."""
        try:
            return case_key(self.setup, point)
        except TieError as error:
            return ("no case", point, str(error))

    def _finished_cases(self):
        return {path.parent.name for path in self.cases_dir.glob("*/record.json")}

    def _refused(self, point):
        """Why the values of a point give no material (a yield point at or beyond the
        hardening point), or None."""
        try:
            material_terms.apply(self.setup.base, case_changes(self.setup, point))
        except (material_terms.MaterialTermError, TieError) as error:
            return str(error)
        return None

    def _failed(self, point, problem, case="-"):
        self.failures += 1
        self.note(f"  case {case} ({self.describe(point)}): failed: {problem}; counted with a "
                  "large residual")

    def _simulated(self, point, record):
        problem = case_problem(record)
        if problem is None:
            try:
                return read_simulated(record["dir"], self.setup.stages)
            except (RunFileError, OSError, ValueError) as error:
                problem = f"its result cannot be read: {error}"
        self._failed(point, problem, record["hash"])
        return None

    @property
    def noise(self):
        """mN per bin: the noise the residuals are divided by."""
        return self.setup.noise_model.load

    def _residuals(self, point, simulated):
        setup = self.setup
        noise = self.noise
        if simulated is None:
            return failed_residuals(setup.curve, noise, setup.weights)
        return residuals(setup.curve, simulated, setup.h0(point), noise, setup.weights,
                         setup.control)


def case_problem(record):
    """Why a case's result cannot be used, or None."""
    if record["status"] != "ok":
        return record["message"] or f"kestriva ended with status {record['exit_code']}"
    unsettled = (record.get("outputs") or {}).get("unsettled", 0)
    if unsettled:
        return f"the iteration did not settle in {unsettled} steps"
    return None


def check_start(setup, objective):
    """The start point must run: a base that kestriva refuses stops the fit with its message.
    A record in the wrong units shows as a simulated curve far off the measured one: under
    load control the depth reached at the measured peak load (or, where that load is never
    reached, the load at the measured deepest point) is compared."""
    point = objective.point([p.start for p in setup.parameters])
    objective.run([point])
    problem = case_problem(objective.record(point))
    curve = setup.curve
    measured_depth = curve.h_max
    if problem is None:
        simulated_depth = max(float(b.depth.max()) for b in objective.simulated(point))
        if not measured_depth / DEPTH_RATIO <= simulated_depth <= measured_depth * DEPTH_RATIO:
            raise _units_error(setup, f"the simulated indenter reaches "
                               f"{simulated_depth * 1000:.4g} nm at the measured peak load, "
                               f"the record {measured_depth * 1000:.4g} nm")
        return point
    probe = objective.simulate(point, [Stage(LOADING, measured_depth * 1000.0, "nm",
                                             setup.steps)])
    if probe is not None:
        unit, factor = curve.load_unit, setup.load_factor
        simulated = float(probe[0].load.max()) / factor
        measured = curve.p_max / factor
        if not measured / UNITS_RATIO <= simulated <= measured * UNITS_RATIO:
            raise _units_error(setup, f"the measured maximum load {measured:.4g} {unit} is more "
                               f"than {UNITS_RATIO:g} times off the simulated {simulated:.4g} "
                               f"{unit} at the measured deepest point")
    raise FitFileError(f"{setup.path}: base: kestriva refuses {setup.base_path} with the "
                       f"start values ({objective.describe(point)}): {problem}")


def _units_error(setup, what):
    return FitFileError(f"{setup.path}: [curve] load_unit = {setup.curve.load_unit!r}, "
                        f"depth_unit = {setup.curve.depth_unit!r}: {what} at the start point: "
                        "check the units of the curve (depth_unit, load_unit)")


def as_array(point):
    return np.array(point, dtype=float)
