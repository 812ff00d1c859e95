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

A value of a pass can be changed by name before the checks (`pass2.alpha_deg`,
`pass3.reduction`, `fric` for every pass, `bar.c1`), as a study does.
"""
import dataclasses
import math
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
DEFAULT_RATIO_LIMIT = 0.7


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
    except tomllib.TOMLDecodeError as error:
        raise ScheduleError(f"{path}: not a TOML file ({error})") from None
    for name, value in (changes or {}).items():
        apply_change(data, name, value, path)
    return check(data, path)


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


def check(data: dict, path: str) -> Schedule:
    """The schedule of the file's data, or ScheduleError naming the file and the item."""
    _unknown(data, _TOP_KEYS, "top level", path)
    bar_data = data.get("bar")
    if not isinstance(bar_data, dict):
        raise ScheduleError(f"{path}: [bar]: the starting bar is missing")
    _unknown(bar_data, _BAR_KEYS, "[bar]", path)
    if "radius" not in bar_data:
        raise ScheduleError(f"{path}: [bar] radius: missing")
    values = {}
    for key, value in bar_data.items():
        kinds = int if key == "law" else (int, float)
        values[_BAR_KEYS[key]] = _number(value, f"[bar] {key}", path, kinds)
    bar = Process(**values)
    if not bar.r0 > 0.0:
        raise ScheduleError(f"{path}: [bar] radius: {bar.r0} mm is not positive")
    ratio_limit = _number(data.get("ratio_limit", DEFAULT_RATIO_LIMIT), "ratio_limit", path)
    if not 0.0 < ratio_limit <= 1.0:
        raise ScheduleError(f"{path}: ratio_limit: {ratio_limit} lies outside (0, 1]")
    nr = _number(data.get("nr", DEFAULT_NR), "nr", path, int)
    if not 1 <= nr <= 40:
        raise ScheduleError(f"{path}: nr: {nr} radial cells lie outside 1 .. 40")
    common = {"fric": data.get("fric", bar.fric), "speed": data.get("speed", bar.speed)}
    tables = data.get("pass")
    if not isinstance(tables, list) or not tables:
        raise ScheduleError(f"{path}: [[pass]]: the schedule has no pass")
    passes, r_in = [], bar.r0
    for number, table in enumerate(tables, start=1):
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
    if "alpha_deg" not in table:
        raise ScheduleError(f"{path}: {item} alpha_deg: missing (the die half-angle)")
    alpha = _number(table["alpha_deg"], f"{item} alpha_deg", path)
    if not 0.0 < alpha < 45.0:
        raise ScheduleError(f"{path}: {item} alpha_deg: {alpha:g} degrees lies outside (0, 45)")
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
        cooling = _number(cooling, f"{item} cooling", path)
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
    values = {k: v for k, v in data.items() if k not in ("bar", "pass")}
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
