"""The fit file of the inverse analysis (TOML) and the base input it builds on.

  base = "inp.dat"                  # geometry, grid, cone, the materials' fixed values
  out = "fit_run"                   # the fit directory (default: the fit file's name)
  program = "build/kestriva/kestriva"   # optional; default: found as fe2d.programs finds it
  formulation = "axisymmetric"      # optional: kestriva's formulation (default "axisymmetric")
  tip_radius = 0.0002               # optional: radius of the rounded tip, mm (default 0)
  friction = 0.1                    # optional: Coulomb's coefficient on the face (default 0)
  plasticity = "incremental"        # optional: J2 flow instead of deformation theory
  [curve]
  file = "measured.csv"             # a record as an instrument exports it (post.measured_curve)
  depth = "Depth (nm)"              # optional: column name or number; default: found by name
  load = 3                          #   (depth/displacement, load/force, time)
  time = "Time"
  depth_unit = "nm"                 # where the file does not say it: nm, um (µm) or mm
  load_unit = "mN"                  #   uN (µN), mN or N
  time_unit = "s"                   #   s, ms or min
  skip = 0                          # lines skipped before anything is looked at
  points = 50                       # depth bins of each branch
  drift = 0.05                      # optional: nm/s, or "measure" (over the hold at low load)
  zero = 0.0                        # depth offset in nm subtracted from the depths, or "fit"
  noise = 0.002                     # optional: noise of the loads in load_unit, or "1%" of
                                    #   each load; default: estimated from the curve
  depth_noise = 0.3                 # optional: noise of the depths in nm; default: the scatter
                                    #   of the depth over the record's holds
  control = "load"                  # how the instrument drove the indent: "load" or "depth"
  [parameters]
  "material2.yield" = { start = 3000.0, min = 1000.0, max = 9000.0 }
  "material1.nu" = "material2.nu"   # tied to fitted values by an expression
  [weights]                         # optional
  loading = 1.0
  unloading = 1.0
  [fit]                             # optional
  step = 0.01                       # relative central-difference step of the Jacobian
  max_evaluations = 8               # Gauss-Newton iterations of each local search
  global_points = 6                 # Latin hypercube points of the global stage
  local_starts = 1                  # local searches from the best distinct points of it
  max_cases = 60                    # kestriva cases of the whole fit (about)
  seed = 1                          # of the Latin hypercube
  map_points = 7                    # grid points along each axis of --map
  steps = 16                        # kestriva steps of each loading stage of the load program
  unloading_steps = 12              # and of each unloading stage
  posterior = true                  # the posterior and the search for other values after it
  [fit.h0]                          # with zero = "fit": the offset's start and bounds, nm
  start = 0.0
  min = -25.0
  max = 25.0
  [slurm]                           # optional: settings of the Slurm executor (--slurm)

Relative paths are taken from the folder of the fit file.  Every error names the fit file (or
the curve file) and the item.
"""
import itertools
import math
import pathlib
from dataclasses import dataclass, field

from post import inpdat, material_terms
from post.curve_reduction import MAX_POINTS_PER_BRANCH
from study.fit import ties
from study.fit.program import CONTROLS, DEPTH, LOAD, load_program
from study.fit.curve import CurveError, load_factor, read_measured
from study.studyfile import read_toml, run_options, slurm_settings

DEFAULT_STEP = 0.01
DEFAULT_MAX_EVALUATIONS = 8
DEFAULT_MAP_POINTS = 7
DEFAULT_GLOBAL_POINTS = 6
DEFAULT_LOCAL_STARTS = 1
DEFAULT_MAX_CASES = 60
DEFAULT_SEED = 1

_TOP_KEYS = {"base", "out", "program", "curve", "parameters", "weights", "fit", "slurm",
             "formulation", "tip_radius", "solver", "friction", "plasticity"}
_CURVE_KEYS = {"file", "depth", "load", "time", "depth_unit", "load_unit", "time_unit", "skip",
               "points", "drift", "zero", "noise", "control", "depth_noise"}
_PARAMETER_KEYS = {"start", "min", "max"}
_WEIGHT_KEYS = {"loading", "unloading"}
_FIT_KEYS = {"step", "max_evaluations", "map_points", "global_points", "local_starts",
             "max_cases", "seed", "h0", "steps", "unloading_steps", "posterior"}
# The depth offset fitted with zero = "fit": its name, default start and bounds (nm) and the
# absolute difference step of its Jacobian column (nm).
H0 = "h0"
H0_DEFAULT = {"start": 0.0, "min": -25.0, "max": 25.0}
H0_STEP = 1.0
DEFAULT_STEPS = 16
DEFAULT_UNLOADING_STEPS = 12
MAX_STEPS = 1000
# kestriva's formulation when the fit file names none: the model of a solid of revolution.
DEFAULT_FORMULATION = "axisymmetric"
# Units of the fitted values, by the last part of their inp.dat name.
_UNITS = {"sig1": "MPa", "sig2": "MPa", "eps1": "-", "eps2": "-", "nu": "-", "alpha": "deg",
          "hLayer1": "mm", "hLayer2": "mm", "Width": "mm", "fineFrac": "-", "adaptK": "-",
          "E": "MPa", "yield": "MPa", "Et": "MPa", H0: "nm"}


class FitFileError(Exception):
    """A fit that cannot start; the message names the file and the item."""


@dataclass
class Parameter:
    name: str
    start: float
    min: float
    max: float
    step: float = None      # absolute difference step; None: relative ([fit] step)

    @property
    def in_case(self):
        """False for the depth offset, which changes the measured curve, not the case."""
        return self.name != H0


@dataclass
class FitSetup:
    path: pathlib.Path
    base_path: pathlib.Path
    base: dict                  # the base values (their stages give way to the load program)
    out: pathlib.Path
    program: str                # None: the kestriva found (fe2d.programs)
    curve: object               # MeasuredCurve
    parameters: list
    weights: tuple              # loading, unloading
    step: float
    max_evaluations: int
    map_points: int
    noise: tuple = None         # (value, relative): mN, or a fraction of each load
    depth_noise: float = None   # nm; None: estimated from the holds
    global_points: int = DEFAULT_GLOBAL_POINTS
    local_starts: int = DEFAULT_LOCAL_STARTS
    max_cases: int = DEFAULT_MAX_CASES
    seed: int = DEFAULT_SEED
    slurm: dict = field(default_factory=dict)
    options: dict = field(default_factory=dict)   # kestriva run options (formulation, tip)
    ties: dict = field(default_factory=dict)      # name -> (expression, its syntax tree)
    control: str = LOAD                   # how the instrument drove the indent
    stages: list = field(default_factory=list)    # the load program (study.fit.program.Stage)
    steps: int = DEFAULT_STEPS                    # kestriva steps of each loading stage
    unloading_steps: int = DEFAULT_UNLOADING_STEPS
    posterior: bool = True        # sample the posterior and search for other values
    _noise_model: object = None

    @property
    def noise_model(self):
        """The noise of the measured bins (study.fit.uncertainty.Noise), found once."""
        if self._noise_model is None:
            from study.fit.uncertainty import noise_of
            self._noise_model = noise_of(self)
        return self._noise_model

    @property
    def formulation(self):
        return self.options.get("formulation", "specified")

    @property
    def names(self):
        return [p.name for p in self.parameters]

    @property
    def held(self):
        """The model held fixed in every case, for plot titles: the base input and kestriva's
        formulation and tip radius."""
        tip = self.options.get("tip_radius", 0.0)
        return (f"base {self.base_path.name}, {self.formulation} formulation"
                + (f", tip radius {tip * 1000.0:g} um" if tip else ", sharp cone"))

    @property
    def load_factor(self):
        """mN per load unit of the curve."""
        return load_factor(self.curve.load_unit)

    def h0(self, point):
        """The depth offset (nm) of a point: fitted, or 0 (a fixed offset is already taken
        off the measured depths)."""
        return point[self.names.index(H0)] if H0 in self.names else 0.0

    def case_changes(self, point):
        """The values a kestriva case of the point changes over the base: the free values and
        the tied ones evaluated over them (the depth offset is none of them)."""
        free = dict(zip(self.names, point))
        changes = {n: v for n, v in free.items() if n != H0}
        changes.update(tied_values(self.ties, free))
        return changes


def tied_values(tied, free):
    """The tied values over the free ones ({name: value}); a TieError names the tie that has
    no finite real value there."""
    out = {}
    for name, (text, tree) in tied.items():
        try:
            out[name] = ties.evaluate(tree, free)
        except ties.TieError as error:
            raise ties.TieError(f"the tie {name!r} = {text!r}: {error}") from None
    return out


def unit(name):
    """Unit of a fitted inp.dat value ("-" for a ratio or strain)."""
    return _UNITS.get(name.rpartition(".")[2], "-")


def column(name):
    """Column name of a fitted value with its unit, e.g. material2.sig1_MPa."""
    return f"{name}_{unit(name)}" if unit(name) != "-" else name


def _table(data, key, path, required=True):
    value = data.get(key)
    if value is None:
        if required:
            raise FitFileError(f"{path}: the table [{key}] is missing")
        return {}
    if not isinstance(value, dict):
        raise FitFileError(f"{path}: {key} must be a table ([{key}])")
    return value


def _stop(path, item, problem):
    raise FitFileError(f"{path}: {item}: {problem}")


def _unknown(table, known, path, where):
    extra = sorted(set(table) - known)
    if extra:
        raise FitFileError(f"{path}: {where}: unknown item {extra[0]!r} (known: "
                           f"{', '.join(sorted(known))})")


def _number(value, path, item, positive=False):
    if isinstance(value, bool) or not isinstance(value, (int, float)) \
            or not math.isfinite(value):
        raise FitFileError(f"{path}: {item} = {value!r}: expected a finite number")
    if positive and value <= 0:
        raise FitFileError(f"{path}: {item} = {value!r}: expected a positive number")
    return float(value)


def _count(value, path, item, least, most=None):
    if isinstance(value, bool) or not isinstance(value, int) or value < least \
            or (most is not None and value > most):
        bound = f"of at least {least}" if most is None else f"from {least} to {most}"
        raise FitFileError(f"{path}: {item} = {value!r}: expected an integer {bound}")
    return value


def _string(table, key, path, where):
    value = table.get(key)
    if not isinstance(value, str) or not value:
        raise FitFileError(f"{path}: {where}{key} is missing or not a text")
    return value


def _parameter(name, table, path):
    _check_name(name, path)
    return _bounds(table, path, f"[parameters] {name!r}", name)


def _check_name(name, path):
    """A value the fit may set: a real value of inp.dat or a material term."""
    item = f"[parameters] {name!r}"
    try:
        kind = float if material_terms.is_term(name) else inpdat.kind(name)
    except inpdat.InpDatError as error:
        raise FitFileError(f"{path}: {item}: {error}; or a material term: "
                           f"{', '.join(material_terms.NAMES)}") from None
    if kind is not float or name.startswith("dLoad."):
        raise FitFileError(f"{path}: {item}: only real values of the specimen, the cone and "
                           "the materials can be fitted (the fit sets the load schedule from "
                           "the measured curve)")


def _bounds(table, path, item, name, step=None):
    if not isinstance(table, dict):
        raise FitFileError(f"{path}: {item}: expected a table {{ start = ..., min = ..., "
                           "max = ... }")
    _unknown(table, _PARAMETER_KEYS, path, item)
    for key in ("start", "min", "max"):
        if key not in table:
            raise FitFileError(f"{path}: {item}: {key} is missing")
    start, low, high = (_number(table[k], path, f"{item} {k}") for k in ("start", "min", "max"))
    if low >= high:
        raise FitFileError(f"{path}: {item}: the lower bound {low:g} is not below the upper "
                           f"bound {high:g}")
    if not low <= start <= high:
        raise FitFileError(f"{path}: {item}: the start value {start:g} lies outside its "
                           f"bounds {low:g} .. {high:g}")
    return Parameter(name, start, low, high, step)


def _base(path, data, folder):
    base_path = folder / _string(data, "base", path, "")
    try:
        base = inpdat.read(base_path)
    except inpdat.InpDatError as error:
        raise FitFileError(f"{path}: base: {error}") from None
    return base_path, base


def _control(table, path, zero_fitted):
    """[curve] control: how the instrument drove the indent, "load" (default) or "depth"."""
    value = table.get("control", LOAD)
    if value not in CONTROLS:
        raise FitFileError(f"{path}: [curve] control = {value!r}: expected \"load\" (the "
                           "instrument drove the load) or \"depth\"")
    if value == DEPTH and zero_fitted:
        raise FitFileError(f"{path}: [curve] zero = \"fit\" with control = \"depth\": the "
                           "depth zero moves a depth program's stages, so it cannot be fitted "
                           "on the cases' curves; give the offset in nm or fit a "
                           "load-controlled record")
    return value


def _noise(table, path, load_unit):
    """[curve] noise: a load in the curve's unit, or a percentage of each load as "1%"."""
    value = table.get("noise")
    if value is None:
        return None
    if isinstance(value, str):
        text = value.strip()
        try:
            percent = float(text[:-1]) if text.endswith("%") else math.nan
        except ValueError:
            percent = math.nan
        if not (math.isfinite(percent) and percent > 0.0):
            raise FitFileError(f"{path}: [curve] noise = {value!r}: expected a load in "
                               f"{load_unit} or a percentage of each load such as \"1%\"")
        return percent / 100.0, True
    return _number(value, path, "[curve] noise", positive=True) * load_factor(load_unit), False


def _depth_noise(table, path):
    value = table.get("depth_noise")
    if value is None:
        return None
    value = _number(value, path, "[curve] depth_noise")
    if value < 0.0:
        raise FitFileError(f"{path}: [curve] depth_noise = {value!r}: expected a noise in nm "
                           ">= 0")
    return value


def _column(table, key, path):
    value = table.get(key)
    if value is not None and (isinstance(value, bool) or not isinstance(value, (int, str))):
        raise FitFileError(f"{path}: [curve] {key} = {value!r}: expected a column name or a "
                           "number from 1")
    return value


def _unit_text(table, key, path, default=""):
    value = table.get(key, default)
    if not isinstance(value, str):
        raise FitFileError(f"{path}: [curve] {key} = {value!r}: expected a unit as text")
    return value


def _drift(table, path):
    """[curve] drift: a rate in nm/s, or "measure" (over the hold at low load)."""
    value = table.get("drift")
    if value is None:
        return None
    if value == "measure":
        return "hold"
    if isinstance(value, str):
        raise FitFileError(f"{path}: [curve] drift = {value!r}: expected a rate in nm/s or "
                           "\"measure\"")
    return _number(value, path, "[curve] drift")


def _zero(table, path):
    """[curve] zero: (fixed offset nm, fitted)."""
    value = table.get("zero", 0.0)
    if value == "fit":
        return 0.0, True
    if isinstance(value, str):
        raise FitFileError(f"{path}: [curve] zero = {value!r}: expected a depth offset in nm "
                           "or \"fit\"")
    return _number(value, path, "[curve] zero"), False


def _curve(path, data, folder):
    table = _table(data, "curve", path)
    _unknown(table, _CURVE_KEYS, path, "[curve]")
    skip = _count(table.get("skip", 0), path, "[curve] skip", 0)
    points = _count(table.get("points", 50), path, "[curve] points", 2, MAX_POINTS_PER_BRANCH)
    offset, fitted = _zero(table, path)
    units = {key: _unit_text(table, key, path, default)
             for key, default in (("depth_unit", ""), ("load_unit", ""), ("time_unit", "s"))}
    for key, known in (("depth_unit", ("nm", "um", "µm", "mm")),
                       ("load_unit", ("uN", "µN", "mN", "N")), ("time_unit", ("s", "ms", "min"))):
        if units[key] and units[key] not in known:
            raise FitFileError(f"{path}: [curve] {key} = {units[key]!r} is not a unit this fit "
                               f"knows; expected one of {', '.join(known)}")
    try:
        curve = read_measured(folder / _string(table, "file", path, "[curve] "),
                              depth=_column(table, "depth", path),
                              load=_column(table, "load", path),
                              time=_column(table, "time", path), skip=skip, points=points,
                              drift=_drift(table, path), offset=offset, **units)
    except CurveError as error:
        raise FitFileError(f"{path}: [curve]: {error}") from None
    return curve, _noise(table, path, curve.load_unit), fitted


def _h0(options, path):
    table = options.get(H0, H0_DEFAULT)
    return _bounds(dict(H0_DEFAULT, **table) if isinstance(table, dict) else table, path,
                   f"[fit.{H0}]", H0, H0_STEP)


def _ties(table, free, path):
    """The tied values of [parameters]: name -> (expression, syntax tree)."""
    out = {}
    for name, text in table.items():
        if not isinstance(text, str):
            continue
        _check_name(name, path)
        try:
            out[name] = (text, ties.parse(text, free))
        except ties.TieError as error:
            raise FitFileError(f"{path}: [parameters] {name!r} = {text!r}: {error}") from None
    return out


def _check_materials(path, base, parameters, tied):
    """The start point and every corner of the bounds must give each material a yield point
    before its hardening point; FitFileError names the values that do not.  Every tie must
    have a finite real value at the start point; a corner where one has none is a point the
    fit counts as failed, not a fault of the file."""
    names = [p.name for p in parameters if p.in_case]
    corners = [[p.start for p in parameters if p.in_case]]
    if len(names) <= 10:
        corners += [list(c) for c in itertools.product(*[(p.min, p.max) for p in parameters
                                                         if p.in_case])]
    for k, corner in enumerate(corners):
        free = dict(zip(names, corner), **{H0: 0.0})
        changes = dict(zip(names, corner))
        try:
            changes.update(tied_values(tied, free))
        except ties.TieError as error:
            if k > 0:
                continue
            values = ", ".join(f"{n} = {v:g}" for n, v in zip(names, corner))
            raise FitFileError(f"{path}: [parameters]: at the start values ({values}) "
                               f"{error}") from None
        try:
            material_terms.apply(base, changes)
        except material_terms.MaterialTermError as error:
            where = "the start values" if k == 0 else "a corner of the bounds (" + ", ".join(
                f"{n} = {v:g}" for n, v in changes.items()) + ")"
            raise FitFileError(f"{path}: [parameters]: {where}: {error}") from None


def read_fit_file(path, out=None):
    """The setup of a fit; `out` (the command's --out) replaces the file's fit directory."""
    path = pathlib.Path(path)
    data = read_toml(path, FitFileError)
    folder = path.resolve().parent
    _unknown(data, _TOP_KEYS, path, "the top level")
    options = _table(data, "fit", path, required=False)
    _unknown(options, _FIT_KEYS, path, "[fit]")
    curve, noise, zero_fitted = _curve(path, data, folder)
    control = _control(_table(data, "curve", path), path, zero_fitted)
    h0 = _h0(options, path) if zero_fitted else None
    base_path, base = _base(path, data, folder)
    steps = _count(options.get("steps", DEFAULT_STEPS), path, "[fit] steps", 1, MAX_STEPS)
    unloading_steps = _count(options.get("unloading_steps", DEFAULT_UNLOADING_STEPS), path,
                             "[fit] unloading_steps", 1, MAX_STEPS)
    table = _table(data, "parameters", path)
    parameters = [_parameter(name, value, path) for name, value in table.items()
                  if not isinstance(value, str)]
    if not parameters:
        raise FitFileError(f"{path}: [parameters] names no parameter to fit")
    if h0 is not None:
        parameters.append(h0)
    tied = _ties(table, [p.name for p in parameters], path)
    _check_materials(path, base, parameters, tied)
    weights = _table(data, "weights", path, required=False)
    _unknown(weights, _WEIGHT_KEYS, path, "[weights]")
    weights = tuple(_number(weights.get(k, 1.0), path, f"[weights] {k}")
                    for k in ("loading", "unloading"))
    if min(weights) < 0.0 or max(weights) <= 0.0:
        raise FitFileError(f"{path}: [weights]: expected weights >= 0, not both 0")
    step = _number(options.get("step", DEFAULT_STEP), path, "[fit] step", positive=True)
    if step >= 0.5:
        raise FitFileError(f"{path}: [fit] step = {step:g}: expected a relative step below 0.5")
    if "out" in data and (not isinstance(data["out"], str) or not data["out"]):
        raise FitFileError(f"{path}: out = {data['out']!r}: expected the fit directory as text")
    item = "out"
    if out is not None:
        out, item = pathlib.Path(out).resolve(), "--out"
    else:
        out = (folder / data["out"]).resolve() if "out" in data else \
            folder / (path.stem + "_fit")
    if out.exists() and not out.is_dir():
        raise FitFileError(f"{path}: {item} = {str(out)!r} is a file; the fit needs a "
                           "directory there")
    program = data.get("program")
    if program is not None:
        if not isinstance(program, str) or not program:
            raise FitFileError(f"{path}: program = {program!r}: expected the path of kestriva")
        program = str(folder / program)
    return FitSetup(
        path=path, base_path=base_path, base=base, out=out, program=program, curve=curve,
        parameters=parameters, weights=weights, step=step,
        max_evaluations=_count(options.get("max_evaluations", DEFAULT_MAX_EVALUATIONS), path,
                               "[fit] max_evaluations", 1),
        map_points=_count(options.get("map_points", DEFAULT_MAP_POINTS), path,
                          "[fit] map_points", 3),
        noise=noise, depth_noise=_depth_noise(_table(data, "curve", path), path),
        global_points=_count(options.get("global_points", DEFAULT_GLOBAL_POINTS), path,
                             "[fit] global_points", 1),
        local_starts=_count(options.get("local_starts", DEFAULT_LOCAL_STARTS), path,
                            "[fit] local_starts", 1),
        max_cases=_count(options.get("max_cases", DEFAULT_MAX_CASES), path, "[fit] max_cases",
                         8 * len(parameters) + 2),
        seed=_count(options.get("seed", DEFAULT_SEED), path, "[fit] seed", 0),
        slurm=slurm_settings(data, lambda item, problem: _stop(path, item, problem)),
        options=_run_options(data, path), ties=tied, control=control,
        stages=load_program(curve, control, steps, unloading_steps),
        steps=steps, unloading_steps=unloading_steps,
        posterior=_flag(options.get("posterior", True), path, "[fit] posterior"))


def _flag(value, path, item):
    if not isinstance(value, bool):
        raise FitFileError(f"{path}: {item} = {value!r}: expected true or false")
    return value


def _run_options(data, path):
    """kestriva's run options of every case; the axisymmetric formulation unless the file
    names one."""
    options = run_options(data, "kestriva", lambda item, problem: _stop(path, item, problem),
                          DEFAULT_FORMULATION)
    options.setdefault("formulation", DEFAULT_FORMULATION)
    return options
