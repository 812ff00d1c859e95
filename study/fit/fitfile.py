"""The fit file of the inverse analysis (TOML) and the base input it builds on.

  base = "inp.dat"                  # geometry, grid, cone, the materials' fixed values
  out = "fit_run"                   # the fit directory (default: the fit file's name)
  program = "build/kestriva/kestriva"   # optional; default: the repository's build folder
  formulation = "axisymmetric"      # optional: kestriva's formulation (default "specified")
  tip_radius = 0.0002               # optional: radius of the rounded tip, mm (default 0)
  [curve]
  file = "measured.csv"             # CSV or whitespace-separated text
  depth = "depth_nm"                # column name (looked up after `skip` lines) or number
  load = 3
  depth_unit = "nm"                 # nm, um (µm) or mm
  load_unit = "mN"                  # uN (µN), mN or N
  skip = 0                          # header lines skipped before the data (or the names)
  noise = 0.002                     # optional: noise of the loads in load_unit, or "1%" of
                                    #   each load; default: estimated from the curve
  [parameters]
  "material2.sig1" = { start = 3000.0, min = 1000.0, max = 9000.0 }
  [weights]                         # optional
  loading = 1.0
  unloading = 1.0
  [fit]                             # optional
  step = 0.03                       # relative central-difference step of the Jacobian
  max_evaluations = 6               # Gauss-Newton iterations of each local search
  global_points = 12                # Latin hypercube points of the global stage
  local_starts = 2                  # local searches from the best distinct points of it
  max_cases = 80                    # kestriva cases of the whole fit (about)
  seed = 1                          # of the Latin hypercube
  map_points = 7                    # grid points along each axis of --map
  [slurm]                           # optional: settings of the Slurm executor (--slurm)

Relative paths are taken from the folder of the fit file.  Every error names the fit file (or
the curve file) and the item.
"""
import math
import pathlib
from dataclasses import dataclass, field

from post import inpdat
from study.fit.curve import LOAD_UNITS, CurveError, read_measured
from study.studyfile import read_toml, run_options, slurm_settings

DEFAULT_STEP = 0.03
DEFAULT_MAX_EVALUATIONS = 6
DEFAULT_MAP_POINTS = 7
DEFAULT_GLOBAL_POINTS = 12
DEFAULT_LOCAL_STARTS = 2
DEFAULT_MAX_CASES = 80
DEFAULT_SEED = 1

_TOP_KEYS = {"base", "out", "program", "curve", "parameters", "weights", "fit", "slurm",
             "formulation", "tip_radius", "solver"}
_CURVE_KEYS = {"file", "depth", "load", "depth_unit", "load_unit", "skip", "noise"}
_PARAMETER_KEYS = {"start", "min", "max"}
_WEIGHT_KEYS = {"loading", "unloading"}
_FIT_KEYS = {"step", "max_evaluations", "map_points", "global_points", "local_starts",
             "max_cases", "seed"}
# Units of the fitted values, by the last part of their inp.dat name.
_UNITS = {"sig1": "MPa", "sig2": "MPa", "eps1": "-", "eps2": "-", "nu": "-", "alpha": "deg",
          "hLayer1": "mm", "hLayer2": "mm", "Width": "mm", "fineFrac": "-", "adaptK": "-"}


class FitFileError(Exception):
    """A fit that cannot start; the message names the file and the item."""


@dataclass
class Parameter:
    name: str
    start: float
    min: float
    max: float


@dataclass
class FitSetup:
    path: pathlib.Path
    base_path: pathlib.Path
    base: dict                  # the base values with the fit's load schedule
    out: pathlib.Path
    program: str                # None: the build folder's kestriva
    curve: object               # MeasuredCurve
    parameters: list
    weights: tuple              # loading, unloading
    step: float
    max_evaluations: int
    map_points: int
    noise: tuple = None         # (value, relative): mN, or a fraction of each load
    global_points: int = DEFAULT_GLOBAL_POINTS
    local_starts: int = DEFAULT_LOCAL_STARTS
    max_cases: int = DEFAULT_MAX_CASES
    seed: int = DEFAULT_SEED
    slurm: dict = field(default_factory=dict)
    options: dict = field(default_factory=dict)   # kestriva run options (formulation, tip)

    @property
    def names(self):
        return [p.name for p in self.parameters]

    @property
    def held(self):
        """The model held fixed in every case, for plot titles: the base input and kestriva's
        formulation and tip radius."""
        formulation = self.options.get("formulation", "specified")
        tip = self.options.get("tip_radius", 0.0)
        return (f"base {self.base_path.name}, {formulation} formulation"
                + (f", tip radius {tip * 1000.0:g} um" if tip else ", sharp cone"))

    @property
    def load_factor(self):
        """mN per load unit of the curve."""
        return LOAD_UNITS[self.curve.load_unit]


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


def _count(value, path, item, least):
    if isinstance(value, bool) or not isinstance(value, int) or value < least:
        raise FitFileError(f"{path}: {item} = {value!r}: expected an integer of at least "
                           f"{least}")
    return value


def _string(table, key, path, where):
    value = table.get(key)
    if not isinstance(value, str) or not value:
        raise FitFileError(f"{path}: {where}{key} is missing or not a text")
    return value


def _parameter(name, table, path):
    item = f"[parameters] {name!r}"
    try:
        kind = inpdat.kind(name)
    except inpdat.InpDatError as error:
        raise FitFileError(f"{path}: {item}: {error}") from None
    if kind is not float or name.startswith("dLoad."):
        raise FitFileError(f"{path}: {item}: only real values of the specimen, the cone and "
                           "the materials can be fitted (the fit sets the load schedule from "
                           "the measured curve)")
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
    return Parameter(name, start, low, high)


def deepest_depth(values):
    """The largest depth (mm) the stage table of run values reaches.  A loading stage after an
    unloading stage starts from the end of the last loading stage and also makes up the depth
    that unloading gave back (kestriva's effective stage depths)."""
    d_load = [values[f"dLoad.{i}"] for i in range(1, values["nLoad"] + 1)]
    effective = list(d_load)
    for j in range(1, (len(d_load) - 1) // 2 + 1):
        effective[2 * j] = d_load[2 * j] + d_load[2 * j - 1]
    return sum(d for d, given in zip(effective, d_load) if given >= 0.0)


def fit_schedule(base, curve):
    """The base values with the fit's load schedule: one loading stage to the measured maximum
    depth and, if the curve has an unloading branch, one unloading stage that withdraws the
    indenter until it lifts off (at most back to the surface)."""
    values = {k: v for k, v in base.items() if not k.startswith("dLoad.")}
    h_max_mm = curve.h_max / 1000.0
    values["dLoad.1"] = h_max_mm
    values["nLoad"] = 1
    if curve.unloading.depth.size:
        values["dLoad.2"] = -h_max_mm
        values["nLoad"] = 2
    return values


def _base(path, data, folder, curve):
    base_path = folder / _string(data, "base", path, "")
    try:
        base = inpdat.read(base_path)
    except inpdat.InpDatError as error:
        raise FitFileError(f"{path}: base: {error}") from None
    reach = deepest_depth(base)
    if reach * 1000.0 < curve.h_max * (1.0 - 1e-9):
        raise FitFileError(f"{path}: base: the loading stages of {base_path} reach "
                           f"{reach * 1000.0:g} um, less than the measured maximum depth "
                           f"{curve.h_max:g} um: the base is not set up for this indent")
    if base["nStep"] < 1 or (curve.unloading.depth.size and base["kUnload"] < 1):
        raise FitFileError(f"{path}: base: {base_path} has nStep = {base['nStep']} and kUnload "
                           f"= {base['kUnload']}; the fit needs at least one step per stage")
    return base_path, fit_schedule(base, curve)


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
    return _number(value, path, "[curve] noise", positive=True) * LOAD_UNITS[load_unit], False


def _curve(path, data, folder):
    table = _table(data, "curve", path)
    _unknown(table, _CURVE_KEYS, path, "[curve]")
    for key in ("depth", "load"):
        if key not in table:
            raise FitFileError(f"{path}: [curve] {key} (the column name or number) is missing")
    units = [_string(table, key, path, "[curve] ") for key in ("depth_unit", "load_unit")]
    skip = _count(table.get("skip", 0), path, "[curve] skip", 0)
    try:
        curve = read_measured(folder / _string(table, "file", path, "[curve] "),
                              table["depth"], table["load"], *units, skip, fit_file=path)
    except CurveError as error:
        raise FitFileError(str(error)) from None
    return curve, _noise(table, path, curve.load_unit)


def read_fit_file(path):
    path = pathlib.Path(path)
    data = read_toml(path, FitFileError)
    folder = path.resolve().parent
    _unknown(data, _TOP_KEYS, path, "the top level")
    curve, noise = _curve(path, data, folder)
    base_path, base = _base(path, data, folder, curve)
    table = _table(data, "parameters", path)
    if not table:
        raise FitFileError(f"{path}: [parameters] names no parameter to fit")
    parameters = [_parameter(name, value, path) for name, value in table.items()]
    weights = _table(data, "weights", path, required=False)
    _unknown(weights, _WEIGHT_KEYS, path, "[weights]")
    weights = tuple(_number(weights.get(k, 1.0), path, f"[weights] {k}")
                    for k in ("loading", "unloading"))
    if min(weights) < 0.0 or max(weights) <= 0.0:
        raise FitFileError(f"{path}: [weights]: expected weights >= 0, not both 0")
    options = _table(data, "fit", path, required=False)
    _unknown(options, _FIT_KEYS, path, "[fit]")
    step = _number(options.get("step", DEFAULT_STEP), path, "[fit] step", positive=True)
    if step >= 0.5:
        raise FitFileError(f"{path}: [fit] step = {step:g}: expected a relative step below 0.5")
    out = (folder / data["out"]).resolve() if isinstance(data.get("out"), str) else \
        folder / (path.stem + "_fit")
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
        noise=noise,
        global_points=_count(options.get("global_points", DEFAULT_GLOBAL_POINTS), path,
                             "[fit] global_points", 0),
        local_starts=_count(options.get("local_starts", DEFAULT_LOCAL_STARTS), path,
                            "[fit] local_starts", 1),
        max_cases=_count(options.get("max_cases", DEFAULT_MAX_CASES), path, "[fit] max_cases",
                         8 * len(parameters) + 2),
        seed=_count(options.get("seed", DEFAULT_SEED), path, "[fit] seed", 0),
        slurm=slurm_settings(data, lambda item, problem: _stop(path, item, problem)),
        options=run_options(data, "kestriva", lambda item, problem: _stop(path, item, problem)))
