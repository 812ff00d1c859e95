"""The pass schedule of a drawing line, read from a TOML file.

    ratio_limit = 0.7        # largest draw-stress ratio a pass may reach (warning above)
    nr = 16                  # radial cells of every pass's mesh (drawing.mesh.DEFAULT_NR)
    fric = 0.1               # friction factor of every pass (a pass may give its own)
    speed = 0.5              # drawing speed, m/s (a pass may give its own)
    [bar]                    # the starting bar
    radius = 10.0            # mm
    temperature = 20.0       # C
    law = 200                # flow-stress law of the library, with c1, c4, c5 (MPa for c1)
    c1 = 500.0
    c4 = 20.0
    c5 = 0.15
    # optional: density, capacity, conductivity, h_die, h_air, t_air, land_ratio,
    # free_in_ratio, free_out_ratio (the die land and the free lengths in radii of the bar)
    [[pass]]                 # the passes in order
    reduction = 19.0         # reduction of area, % (or exit_radius = 9.0, mm)
    alpha_deg = 8.0          # die half-angle, degrees
    cooling = 20.0           # temperature the bar returns to before the next pass, C
                             # (omitted or "none": the exit temperatures go on)
    [programs]               # optional: host = "path of plovar_host", lib = "path of
                             # libplovar.so", taken from the file's folder (default: found as
                             # fe2d.programs finds them)

A value of a pass can be changed by name before the checks (`pass2.alpha_deg`,
`pass3.reduction`, `fric` for every pass, `bar.c1`), as a study does.
"""
import dataclasses
import math
import os
import tomllib
from typing import List, Optional

from drawing.mesh import DEFAULT_NR
from drawing.process import Process

_TOP_KEYS = {"ratio_limit", "nr", "fric", "speed", "bar", "pass"}
_BAR_KEYS = {"radius": "r0", "temperature": "t_entry", "law": "law", "c1": "c1", "c4": "c4",
             "c5": "c5", "density": "density", "capacity": "capacity",
             "conductivity": "conductivity", "h_die": "h_die", "h_air": "h_air",
             "t_air": "t_air", "land_ratio": "land_ratio", "free_in_ratio": "free_in_ratio",
             "free_out_ratio": "free_out_ratio"}
_PASS_KEYS = {"reduction", "exit_radius", "alpha_deg", "fric", "speed", "cooling"}
_PROGRAM_KEYS = ("host", "lib")
DEFAULT_RATIO_LIMIT = 0.7
# Radii of a bar or wire, mm: the finest wires drawn are some 20 um thick; a radius beyond a
# metre is no bar.  Each pass's mesh is built over its radius, so the bounds also bound its size.
MIN_RADIUS = 0.01
MAX_RADIUS = 1000.0
# Lengths of the die land and the free bar before and after it, in radii of the bar: a hundred
# radii is far beyond any die, and each length is meshed in cells of the radius's size.
MAX_LENGTH_RATIO = 100.0
# A die's half-angle below this makes its cone longer than 57 times the radius it takes off.
MIN_ALPHA_DEG = 1.0
# Passes of one schedule: a drawing line has some 20 dies at most; each pass is a PLOVAR call,
# and the bound keeps a schedule's work within a run of minutes.
MAX_PASSES = 30
# Temperatures, C: not below absolute zero, and not above the highest temperature at which the
# library evaluates its flow-stress laws (it takes 10 .. 1600 C).
ABSOLUTE_ZERO_C = -273.15
MAX_TEMPERATURE_C = 1600.0


class ScheduleError(Exception):
    """A schedule that cannot be run; the message names the file and the item."""


@dataclasses.dataclass
class Pass:
    number: int                 # 1, 2, ... in drawing order
    r_in: float                 # entry radius, mm
    r_out: float                # exit radius = die land radius, mm
    alpha_deg: float            # die half-angle, degrees
    fric: float                 # friction factor of the die contact
    speed: float                # drawing speed at the exit, m/s
    cooling: Optional[float]    # temperature the bar returns to after the pass, C (None: none)

    @property
    def reduction(self) -> float:
        """Reduction of area as a fraction."""
        return 1.0 - (self.r_out / self.r_in) ** 2


@dataclasses.dataclass
class Schedule:
    path: str
    bar: Process                # the starting bar: radius r0, material, thermal data, t_entry
    passes: List[Pass]
    ratio_limit: float
    nr: int
    programs: dict = dataclasses.field(default_factory=dict)  # [programs]: role -> path

    def process(self, k: int, t_entry: float) -> Process:
        """The drawing process of pass k (0-based) with the bar entering at t_entry."""
        p = self.passes[k]
        return dataclasses.replace(self.bar, r0=p.r_in, r1=p.r_out, alpha_deg=p.alpha_deg,
                                   fric=p.fric, speed=p.speed, t_entry=t_entry)


def load(path, changes=None) -> Schedule:
    """Reads and checks the schedule file at path, with changes ({name: value}) applied."""
    path = str(path)
    try:
        with open(path, "rb") as f:
            data = tomllib.load(f)
    except OSError as error:
        raise ScheduleError(f"{path}: cannot be read ({error.strerror})") from None
    except UnicodeDecodeError as error:
        line = error.object[:error.start].count(b"\n") + 1
        raise ScheduleError(f"{path}, line {line}: the byte 0x{error.object[error.start]:02x} is "
                            "not UTF-8; a TOML file is UTF-8 text (a Latin-1 character in a "
                            "comment?)") from None
    except tomllib.TOMLDecodeError as error:
        raise ScheduleError(f"{path}: not a TOML file ({error})") from None
    programs = _programs(data.pop("programs", {}), path)
    for name, value in (changes or {}).items():
        apply_change(data, name, value, path)
    schedule = check(data, path)
    schedule.programs = programs
    return schedule


def _programs(table, path: str) -> dict:
    """The [programs] table: the host program and the library, taken from the file's folder."""
    if not isinstance(table, dict):
        raise ScheduleError(f"{path}: [programs]: expected a table")
    _unknown(table, set(_PROGRAM_KEYS), "[programs]", path)
    folder = os.path.dirname(os.path.abspath(path))
    programs = {}
    for role, value in table.items():
        if not isinstance(value, str) or not value:
            raise ScheduleError(f"{path}: [programs] {role}: expected a path, not {value!r}")
        programs[role] = os.path.join(folder, os.path.expanduser(value))
    return programs


def apply_change(data: dict, name: str, value, path: str = "schedule") -> None:
    """Sets the schedule value name ("fric", "passN.key", "bar.key", a top-level key)."""
    head, _, key = name.partition(".")
    if not key:
        data[head] = value
        return
    if head == "bar":
        data.setdefault("bar", {})[key] = value
        return
    passes = data.get("pass", [])
    number = head[4:] if head.startswith("pass") else ""
    if not number.isdigit() or not 1 <= int(number) <= len(passes):
        raise ScheduleError(f"{path}: {name}: no such pass (the schedule has {len(passes)})")
    passes[int(number) - 1][key] = value


def _number(value, item, path, kinds=(int, float)):
    if isinstance(value, bool) or not isinstance(value, kinds) or not math.isfinite(value):
        raise ScheduleError(f"{path}: {item}: expected a number, not {value!r}")
    return value


def _unknown(table, known, item, path):
    extra = sorted(set(table) - set(known))
    if extra:
        raise ScheduleError(f"{path}: {item}: unknown item(s) {', '.join(extra)}; known: "
                            f"{', '.join(sorted(known))}")


def _temperature(value, item, path):
    """A temperature in C within ABSOLUTE_ZERO_C .. MAX_TEMPERATURE_C."""
    value = _number(value, item, path)
    if not ABSOLUTE_ZERO_C < value <= MAX_TEMPERATURE_C:
        raise ScheduleError(f"{path}: {item}: {value:g} C lies outside ({ABSOLUTE_ZERO_C:g}, "
                            f"{MAX_TEMPERATURE_C:g}] C (above absolute zero, up to the highest "
                            "temperature of the library's flow-stress laws)")
    return value


def _radius(value, item, path):
    if not MIN_RADIUS <= value <= MAX_RADIUS:
        raise ScheduleError(f"{path}: {item}: {value:g} mm lies outside {MIN_RADIUS:g} .. "
                            f"{MAX_RADIUS:g} mm (the radii of bars and wires drawn)")
    return value


def _bar(bar_data, path) -> Process:
    """The starting bar of [bar]."""
    _unknown(bar_data, _BAR_KEYS, "[bar]", path)
    if "radius" not in bar_data:
        raise ScheduleError(f"{path}: [bar] radius: missing")
    values = {}
    for key, value in bar_data.items():
        kinds = int if key == "law" else (int, float)
        values[_BAR_KEYS[key]] = _number(value, f"[bar] {key}", path, kinds)
    for key in ("temperature", "t_air"):
        if key in bar_data:
            _temperature(bar_data[key], f"[bar] {key}", path)
    for key in ("density", "capacity", "conductivity"):
        if key in bar_data and not bar_data[key] > 0.0:
            raise ScheduleError(f"{path}: [bar] {key}: {bar_data[key]:g} is not positive")
    for key in ("land_ratio", "free_in_ratio", "free_out_ratio"):
        if key in bar_data and not 0.0 < bar_data[key] <= MAX_LENGTH_RATIO:
            raise ScheduleError(f"{path}: [bar] {key}: {bar_data[key]:g} radii of the bar lies "
                                f"outside (0, {MAX_LENGTH_RATIO:g}]")
    for key in ("h_die", "h_air"):
        if key in bar_data and bar_data[key] < 0.0:
            raise ScheduleError(f"{path}: [bar] {key}: the heat transfer coefficient "
                                f"{bar_data[key]:g} W/(m^2 K) is negative")
    bar = Process(**values)
    _radius(bar.r0, "[bar] radius", path)
    return bar


def check(data: dict, path: str) -> Schedule:
    """The schedule of the file's data, or ScheduleError naming the file and the item."""
    _unknown(data, _TOP_KEYS, "top level", path)
    bar_data = data.get("bar")
    if not isinstance(bar_data, dict):
        raise ScheduleError(f"{path}: [bar]: the starting bar is missing")
    bar = _bar(bar_data, path)
    ratio_limit = _number(data.get("ratio_limit", DEFAULT_RATIO_LIMIT), "ratio_limit", path)
    if not 0.0 < ratio_limit <= 1.0:
        raise ScheduleError(f"{path}: ratio_limit: {ratio_limit} lies outside (0, 1]")
    nr = _number(data.get("nr", DEFAULT_NR), "nr", path, int)
    if not 1 <= nr <= 40:
        raise ScheduleError(f"{path}: nr: {nr} radial cells lie outside 1 .. 40")
    common = {"fric": data.get("fric", bar.fric), "speed": data.get("speed", bar.speed)}
    tables = data.get("pass")
    if isinstance(tables, dict):
        raise ScheduleError(f"{path}: pass: one table; give each pass as a table [[pass]]")
    if not isinstance(tables, list) or not tables:
        raise ScheduleError(f"{path}: [[pass]]: the schedule has no pass")
    if len(tables) > MAX_PASSES:
        raise ScheduleError(f"{path}: [[pass]]: {len(tables)} passes; a schedule runs at most "
                            f"{MAX_PASSES}")
    passes, r_in = [], bar.r0
    for number, table in enumerate(tables, start=1):
        if not isinstance(table, dict):
            raise ScheduleError(f"{path}: pass {number}: {table!r} is not a table of the "
                                "pass's values ([[pass]] with reduction, alpha_deg, ...)")
        passes.append(_pass(table, number, r_in, common, path))
        r_in = passes[-1].r_out
    return Schedule(path, bar, passes, ratio_limit, nr)


def _pass(table: dict, number: int, r_in: float, common: dict, path: str) -> Pass:
    item = f"pass {number}"
    _unknown(table, _PASS_KEYS, item, path)
    if ("reduction" in table) == ("exit_radius" in table):
        raise ScheduleError(f"{path}: {item}: give either reduction (%) or exit_radius (mm)")
    if "exit_radius" in table:
        r_out = _number(table["exit_radius"], f"{item} exit_radius", path)
        if not 0.0 < r_out < r_in:
            raise ScheduleError(f"{path}: {item} exit_radius: {r_out:g} mm is not below the "
                                f"entry radius {r_in:g} mm")
        reduction = 100.0 * (1.0 - (r_out / r_in) ** 2)
        what = f"{item} exit_radius (reduction {reduction:.3g} %)"
    else:
        reduction = _number(table["reduction"], f"{item} reduction", path)
        r_out = r_in * math.sqrt(1.0 - reduction / 100.0) if reduction < 100.0 else 0.0
        what = f"{item} reduction"
    if not 0.0 < reduction < 60.0:
        raise ScheduleError(f"{path}: {what}: {reduction:g} % lies outside (0, 60) %")
    _radius(r_out, f"{item}: the exit radius", path)
    if "alpha_deg" not in table:
        raise ScheduleError(f"{path}: {item} alpha_deg: missing (the die half-angle)")
    alpha = _number(table["alpha_deg"], f"{item} alpha_deg", path)
    if not 0.0 < alpha < 45.0:
        raise ScheduleError(f"{path}: {item} alpha_deg: {alpha:g} degrees lies outside (0, 45)")
    if alpha < MIN_ALPHA_DEG:
        raise ScheduleError(f"{path}: {item} alpha_deg: {alpha:g} degrees is below "
                            f"{MIN_ALPHA_DEG:g} degree (the die cone would be longer than "
                            "57 times the radius it takes off)")
    fric = _number(table.get("fric", common["fric"]), f"{item} fric", path)
    if fric < 0.0:
        raise ScheduleError(f"{path}: {item} fric: the friction factor {fric:g} is negative")
    speed = _number(table.get("speed", common["speed"]), f"{item} speed", path)
    if not speed > 0.0:
        raise ScheduleError(f"{path}: {item} speed: the drawing speed {speed:g} m/s is not "
                            "positive")
    cooling = table.get("cooling")
    if cooling == "none":
        cooling = None
    elif cooling is not None:
        cooling = _temperature(cooling, f"{item} cooling", path)
    return Pass(number, r_in, r_out, float(alpha), float(fric), float(speed), cooling)


# ---------------------------------------------------------------------------------------------
# The schedule as flat named values, as a parameter study varies them: the top-level values,
# "bar.<key>" and "pass<N>.<key>".

def value_kind(name: str):
    """int or float: the kind of a schedule value by its name; ScheduleError for a name that
    is no schedule value."""
    head, _, key = name.partition(".")
    if not key and head in _TOP_KEYS - {"bar", "pass"}:
        return int if head == "nr" else float
    if head == "bar" and key in _BAR_KEYS:
        return int if key == "law" else float
    if head.startswith("pass") and head[4:].isdigit() and key in _PASS_KEYS - {"cooling"}:
        return float
    raise ScheduleError(f"{name!r} is not a schedule value; valid names: "
                        + ", ".join(sorted(_TOP_KEYS - {"bar", "pass"}))
                        + ", bar.<" + "|".join(_BAR_KEYS) + ">, passN.<"
                        + "|".join(sorted(_PASS_KEYS - {"cooling"})) + ">")


def flat_values(path) -> dict:
    """The values of the schedule file at path by their flat names (checked as a schedule)."""
    path = str(path)
    load(path)
    with open(path, "rb") as f:
        data = tomllib.load(f)
    values = {k: v for k, v in data.items() if k not in ("bar", "pass", "programs")}
    values.update({f"bar.{k}": v for k, v in data["bar"].items()})
    for number, table in enumerate(data["pass"], start=1):
        values.update({f"pass{number}.{k}": v for k, v in table.items()})
    return values


def with_changes(values: dict, changes: dict) -> dict:
    """Flat values with changes; a changed reduction of a pass replaces its exit radius and
    the other way round."""
    values = dict(values)
    for name, value in changes.items():
        head, _, key = name.partition(".")
        other = {"reduction": "exit_radius", "exit_radius": "reduction"}.get(key)
        if head.startswith("pass") and other:
            values.pop(f"{head}.{other}", None)
        values[name] = value
    return values


def from_flat(values: dict, path: str) -> Schedule:
    """The schedule of flat values (path names it in messages)."""
    data: dict = {"bar": {}, "pass": []}
    for name, value in values.items():
        head, _, key = name.partition(".")
        if head.startswith("pass") and head[4:].isdigit() and key:
            number = int(head[4:])
            while len(data["pass"]) < number:
                data["pass"].append({})
            data["pass"][number - 1][key] = value
        elif head == "bar" and key:
            data["bar"][key] = value
        else:
            data[name] = value
    return check(data, path)
