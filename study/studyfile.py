"""The study file (TOML): what to run, on what base input, which values to vary.

  program = "kestriva" | "drawing" | "schedule"
  base    = "inp.dat path" (kestriva) | { process values, nr = radial cells } (drawing)
            | "schedule file path" (schedule: vary fric, pass2.alpha_deg, pass3.reduction, ...)
  out     = "study directory"
  timeout = seconds a case may run (optional)
  field_png = true | false   (drawing: each case draws its step into fields.png; default false)
  [vary]      name = [values] | {from, to, count} | {from, to, count, log = true}
  [sample]    method = "lhs", count = N, seed = S   (a Latin hypercube over the [vary] ranges)
  [optimum]   result = "output", over = "varied value", goal = "min" | "max"
  [slurm]     partition, time, mem, cpus, throttle, array_limit
  [programs]  kestriva = path | host = path, lib = path   (default: found as fe2d.programs
              finds them: the environment, the PATH and installed prefix, the build folder)

Paths are taken relative to the study file's folder, wherever the study runs from.  Every error names the study file and the
item; nothing runs when one is found.
"""
import dataclasses
import itertools
import math
import pathlib
import tomllib

import numpy as np

from fe2d.programs import IN_BUILD
from study.runner import PROGRAM_ROLES, StudyError, coerce, parameter_kind

CASE_LIMIT = 1000
_TOP_KEYS = {"program", "base", "out", "timeout", "vary", "sample", "slurm", "programs",
             "optimum", "field_png", "formulation", "tip_radius", "solver", "friction",
             "plasticity"}
_OPTIMUM_KEYS = {"result": str, "over": str, "goal": str}
FORMULATIONS = ("specified", "axisymmetric")
PLASTICITY_LAWS = ("deformation", "incremental")  # kestriva's laws of the axisymmetric formulation
SOLVERS = ("progon", "sparse")  # the back ends of the linear solves of both programs
MAX_TIP_RADIUS = 1000.0  # mm, as kestriva takes it
_SLURM_KEYS = {"partition": str, "time": str, "mem": str, "cpus": int, "throttle": int,
               "array_limit": int, "poll": (int, float)}


@dataclasses.dataclass
class Study:
    path: pathlib.Path
    program: str
    base: object                 # path of the base inp.dat, or the dict of drawing values
    out: pathlib.Path
    names: list                  # the varied parameters, in the order of [vary]
    cases: list                  # one dict name -> value per case
    sampled: bool                # a Latin hypercube rather than a grid
    slurm: dict
    programs: dict
    timeout: object = None
    optimum: object = None       # {result, over, goal} of the optimum table, or None
    field_png: bool = False      # each drawing case draws its fields into fields.png
    options: dict = dataclasses.field(default_factory=dict)  # kestriva run options, if given


def load(path, out=None, build=None):
    """The study of the file at path; out and build override its study directory and the
    build folder of its programs."""
    path = pathlib.Path(path)
    data = read_toml(path)

    def fail(item, text):
        raise StudyError(f"{path}: {item}: {text}")

    unknown = sorted(set(data) - _TOP_KEYS)
    if unknown:
        fail(unknown[0], "unknown item (known: " + ", ".join(sorted(_TOP_KEYS)) + ")")
    program = data.get("program")
    if program not in PROGRAM_ROLES:
        fail("program", f"{program!r}: expected \"kestriva\", \"drawing\" or \"schedule\"")
    folder = path.parent
    base = _base(data, program, folder, fail)
    if out is None:
        if not isinstance(data.get("out"), str) or not data["out"]:
            fail("out", "the study directory is missing (a path)")
        out = (folder / data["out"]).resolve()
    timeout = data.get("timeout")
    if timeout is not None and (isinstance(timeout, bool) or not isinstance(
            timeout, (int, float)) or timeout <= 0):
        fail("timeout", f"{timeout!r}: expected a positive number of seconds")
    field_png = data.get("field_png", False)
    if not isinstance(field_png, bool) or (field_png and program != "drawing"):
        fail("field_png", f"{field_png!r}: expected true or false, and true only for the "
             "drawing program")
    vary = data.get("vary")
    if not isinstance(vary, dict) or not vary:
        fail("[vary]", "no parameter is varied")
    sample = data.get("sample")
    if sample is None:
        names, cases = _grid(program, vary, fail)
    else:
        names, cases = _latin_hypercube(program, vary, sample, fail)
    return Study(path=path, program=program, base=base, out=pathlib.Path(out).resolve(),
                 names=names,
                 cases=cases, sampled=sample is not None,
                 slurm=slurm_settings(data, fail),
                 programs=_programs(data, program, folder, build, fail), timeout=timeout,
                 optimum=_optimum(data, names, sample is not None, fail),
                 field_png=field_png, options=run_options(data, program, fail))


def _optimum(data, names, sampled, fail):
    """The [optimum] table: which output to optimise over which varied value."""
    if "optimum" not in data:
        return None
    table = _table(data, "optimum", _OPTIMUM_KEYS, fail)
    for key in ("result", "over"):
        if key not in table:
            fail(f"optimum.{key}", "missing")
    if table["over"] not in names:
        fail("optimum.over", f"{table['over']!r} is not varied (varied: {', '.join(names)})")
    if sampled:
        fail("[optimum]", "needs a grid of varied values, not a [sample]")
    goal = table.setdefault("goal", "min")
    if goal not in ("min", "max"):
        fail("optimum.goal", f"{goal!r}: expected \"min\" or \"max\"")
    return table


# Coulomb's coefficient of friction taken (kestriva's own limit: far beyond sticking).
MAX_FRICTION = 10.0


def run_options(data, program, fail, default_formulation="specified"):
    """The run options of a study or fit file, each only when given: kestriva's `formulation`
    ("specified" or "axisymmetric"), `tip_radius` (mm, 0 .. 1000), `friction` (Coulomb's
    coefficient on the indenter face, 0 .. MAX_FRICTION) and `plasticity` ("deformation" or
    "incremental", the latter with the axisymmetric formulation), and the `solver` of either
    program ("progon" or "sparse"); fail(item, problem) raises the caller's error;
    default_formulation is the caller's formulation when the file names none."""
    options = {}
    if "formulation" in data:
        options["formulation"] = _one_of(data, "formulation", FORMULATIONS, fail)
    if "tip_radius" in data:
        value = data["tip_radius"]
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not (
                0.0 <= value <= MAX_TIP_RADIUS):
            fail("tip_radius", f"{value!r}: expected a radius in mm from 0 to {MAX_TIP_RADIUS:g}")
        options["tip_radius"] = float(value)
    if "friction" in data:
        value = data["friction"]
        if isinstance(value, bool) or not isinstance(value, (int, float)) or not (
                0.0 <= value <= MAX_FRICTION):
            fail("friction", f"{value!r}: expected Coulomb's coefficient of the indenter face "
                 f"from 0 to {MAX_FRICTION:g}")
        options["friction"] = float(value)
    if "plasticity" in data:
        value = options["plasticity"] = _one_of(data, "plasticity", PLASTICITY_LAWS, fail)
        formulation = options.get("formulation", default_formulation)
        if value == "incremental" and formulation != "axisymmetric":
            fail("plasticity", f'"incremental" needs formulation = "axisymmetric", not '
                 f'"{formulation}"')
    if options and program != "kestriva":
        fail(next(iter(options)), "a run option of kestriva, not of " + program)
    if "solver" in data:
        options["solver"] = _one_of(data, "solver", SOLVERS, fail)
    return options


def _one_of(data, item, choices, fail):
    """data[item], which must be one of choices."""
    value = data[item]
    if value not in choices:
        fail(item, f"{value!r}: expected one of " + ", ".join(f'"{c}"' for c in choices))
    return value


def slurm_settings(data, fail):
    """The [slurm] table of a study or fit file, each item checked for its name and type;
    fail(item, problem) raises the caller's error."""
    return _table(data, "slurm", _SLURM_KEYS, fail)


def read_toml(path, error=StudyError):
    """The tables of a TOML file; error (an exception class) names the file and the problem."""
    try:
        with open(path, "rb") as stream:
            return tomllib.load(stream)
    except OSError as problem:
        raise error(f"{path}: cannot be read ({problem.strerror})") from None
    except tomllib.TOMLDecodeError as problem:
        raise error(f"{path}: not a valid TOML file ({problem})") from None


def _base(data, program, folder, fail):
    base = data.get("base")
    if program in ("kestriva", "schedule"):
        if not isinstance(base, str):
            fail("base", "expected the path of the base " + (
                "\"inp.dat\"" if program == "kestriva" else "schedule file"))
        return str((folder / base).resolve())
    if base is None:
        return {}
    if not isinstance(base, dict):
        fail("base", "expected a table of process values")
    for name, value in base.items():
        try:
            coerce(program, name, value)
        except StudyError as error:
            fail(f"base.{name}", str(error))
    return dict(base)


def _table(data, key, kinds, fail):
    table = data.get(key, {})
    if not isinstance(table, dict):
        fail(f"[{key}]", "expected a table")
    for name, value in table.items():
        if name not in kinds:
            fail(f"{key}.{name}", "unknown item (known: " + ", ".join(kinds) + ")")
        if isinstance(value, bool) or not isinstance(value, kinds[name]):
            fail(f"{key}.{name}", f"{value!r} has the wrong type")
        if isinstance(value, (int, float)) and value <= 0:
            fail(f"{key}.{name}", f"{value!r}: expected a positive number")
    return dict(table)


def _programs(data, program, folder, build, fail):
    """The programs the file gives ([programs], taken from the file's folder), and for the
    others those of the build folder build when one is given; the runner finds the rest."""
    table = data.get("programs", {})
    if not isinstance(table, dict):
        fail("[programs]", "expected a table")
    programs = {}
    for role, value in table.items():
        if role not in PROGRAM_ROLES[program]:
            fail(f"programs.{role}", f"not a program of {program} (known: "
                 + ", ".join(PROGRAM_ROLES[program]) + ")")
        if not isinstance(value, str):
            fail(f"programs.{role}", "expected a path")
        programs[role] = str(folder / value)
    if build:
        for role, name in PROGRAM_ROLES[program].items():
            programs.setdefault(role, str(pathlib.Path(build) / IN_BUILD[name]))
    return programs


def _values(program, name, entry, fail):
    """The values of one [vary] item."""
    item = f"vary.{name}"
    try:
        parameter_kind(program, name)
    except StudyError as error:
        fail(item, str(error))
    if isinstance(entry, list):
        if not entry:
            fail(item, "the list of values is empty")
        values = entry
    elif isinstance(entry, dict):
        low, high, count, log = _range(item, entry, fail)
        if count == 1:
            values = [low]
        elif log:
            values = list(np.geomspace(low, high, count))
        else:
            values = list(np.linspace(low, high, count))
    else:
        fail(item, f"{entry!r}: expected a list of values or a table {{from, to, count}}")
    out = []
    for value in values:
        try:
            out.append(coerce(program, name, float(value) if isinstance(value, np.floating)
                              else value))
        except StudyError as error:
            fail(item, str(error))
    if len(set(out)) != len(out):
        fail(item, "a value is given twice")
    return out


def _range(item, entry, fail):
    unknown = sorted(set(entry) - {"from", "to", "count", "log"})
    if unknown:
        fail(item, f"unknown key {unknown[0]!r} (known: from, to, count, log)")
    for key in ("from", "to"):
        value = entry.get(key)
        if isinstance(value, bool) or not isinstance(value, (int, float)) \
                or not math.isfinite(value):
            fail(item, f"{key} = {value!r}: expected a number")
    low, high = entry["from"], entry["to"]
    if low > high:
        fail(item, f"from = {low!r} is above to = {high!r}")
    count = entry.get("count", 1)
    if isinstance(count, bool) or not isinstance(count, int):
        fail(item, f"count = {count!r}: expected an integer")
    if count < 1:
        fail(item, f"count = {count}: expected at least 1")
    if low == high and count > 1:
        fail(item, f"the range {low!r} .. {high!r} is empty but count = {count}")
    log = entry.get("log", False)
    if not isinstance(log, bool):
        fail(item, f"log = {log!r}: expected true or false")
    if log and low <= 0:
        fail(item, f"a logarithmic range needs from > 0 (from = {low!r})")
    return low, high, count, log


def _grid(program, vary, fail):
    names = list(vary)
    lists = [_values(program, name, vary[name], fail) for name in names]
    return names, [dict(zip(names, combination)) for combination in itertools.product(*lists)]


def _latin_hypercube(program, vary, sample, fail):
    from scipy.stats import qmc

    if not isinstance(sample, dict):
        fail("[sample]", "expected a table")
    unknown = sorted(set(sample) - {"method", "count", "seed"})
    if unknown:
        fail(f"sample.{unknown[0]}", "unknown item (known: method, count, seed)")
    if sample.get("method") != "lhs":
        fail("sample.method", f"{sample.get('method')!r}: expected \"lhs\"")
    count, seed = sample.get("count"), sample.get("seed", 0)
    if isinstance(count, bool) or not isinstance(count, int) or count < 1:
        fail("sample.count", f"{count!r}: expected an integer of at least 1")
    if isinstance(seed, bool) or not isinstance(seed, int):
        fail("sample.seed", f"{seed!r}: expected an integer")
    names = list(vary)
    ranges = []
    for name in names:
        entry = vary[name]
        if not isinstance(entry, dict):
            fail(f"vary.{name}", "a Latin hypercube needs a range {from, to} for every varied "
                 "value")
        try:
            parameter_kind(program, name)
        except StudyError as error:
            fail(f"vary.{name}", str(error))
        low, high, _, log = _range(f"vary.{name}", entry, fail)
        ranges.append((low, high, log))
    unit = qmc.LatinHypercube(d=len(names), seed=seed).random(count)
    cases = []
    for point in unit:
        case = {}
        for name, u, (low, high, log) in zip(names, point, ranges):
            value = math.exp(math.log(low) + u * (math.log(high) - math.log(low))) if log \
                else low + u * (high - low)
            if parameter_kind(program, name) is int:
                value = round(value)
            case[name] = coerce(program, name, value)
        cases.append(case)
    return names, cases
