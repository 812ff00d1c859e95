"""Column names with units of the tables a study writes, and their labels.

Inside the study package parameters and outputs carry the names of the programs' inputs and of
the case records (`hLayer2`, `material2.sig1`, `res1`, `H_GPa.2`); the tables a person reads
carry the unit in the column name: `hLayer2_um`, `material2.sig1_MPa`, `res1_MPa`, `H_GPa.2`.
A trailing ".N" is the load stage N of a kestriva output or depth change.  Lengths of the
indentation specimen are given in mm, um or nm, whichever keeps the numbers of the column
readable; a column without a unit holds a dimensionless number, a count, a flag or a text.

`header` gives the column name of a quantity with the factor from its internal unit, `parse`
turns a column name back into the quantity, its unit and the factor.
"""
import math
import re

import pandas as pd

# The units a column can carry: (token in the column name, unit as printed).
_UNITS = {
    "mm": "mm", "um": "\u00b5m", "nm": "nm", "MPa": "MPa", "GPa": "GPa", "N": "N", "mN": "mN",
    "deg": "deg", "pct": "%", "C": "\u00b0C", "s": "s", "m_s": "m/s", "um2": "\u00b5m\u00b2",
    "kg_m3": "kg/m\u00b3", "J_kgK": "J/(kg K)", "W_mK": "W/(m K)", "W_m2K": "W/(m\u00b2 K)",
    "MJ_m3": "MJ/m\u00b3",
}
GRID_PREFIX = "grid_"      # a value at the best grid point of an optimum table
LENGTH = "length"          # a length in mm inside the package, printed in mm, um or nm
_LENGTH_UNITS = (("mm", 1.0), ("um", 1e3), ("nm", 1e6))

# name -> (description, unit token, LENGTH, None for a dimensionless number or "" for a flag or
# text), per program.  Names that end in their own unit token keep their name as the column
# name.
_KESTRIVA = {
    "hLayer1": ("first sublayer thickness hLayer1", LENGTH),
    "hLayer2": ("second sublayer thickness hLayer2", LENGTH),
    "Width": ("specimen width", LENGTH),
    "dLoad": ("depth change", LENGTH),
    "alpha": ("cone half-angle alpha", "deg"),
    "E": ("Young's modulus E", "MPa"), "yield": ("yield stress", "MPa"),
    "Et": ("hardening slope Et", "MPa"),
    "sig1": ("yield stress sig1", "MPa"), "sig2": ("hardening stress sig2", "MPa"),
    "eps1": ("yield strain eps1", None), "eps2": ("hardening strain eps2", None),
    "nu": ("Poisson's ratio nu", None),
    # kestriva: outputs
    "P_max_mN": ("largest load", "mN"), "h_max_um": ("largest depth", "um"),
    "A_um2": ("contact area", "um2"), "H_GPa": ("hardness H", "GPa"),
    "E_r_GPa": ("reduced modulus E_r", "GPa"), "unsettled": ("unsettled steps", None),
    "contact_at_edge": ("loading stages whose contact reached the specimen's edge", None),
}
_DRAWING = {
    "alpha_deg": ("die half-angle", "deg"), "reduction": ("reduction of area", "pct"),
    "fric": ("friction factor fric", None), "speed": ("drawing speed", "m_s"),
    "r0": ("entry radius", "mm"), "r1": ("exit radius", "mm"),
    "land_ratio": ("die land over the exit radius", None),
    "free_in_ratio": ("free length before the die over the entry radius", None),
    "free_out_ratio": ("free length after the die over the exit radius", None),
    "c1": ("flow stress c1", "MPa"), "c4": ("hardening factor c4", None),
    "c5": ("hardening exponent c5", None),
    "density": ("density", "kg_m3"), "capacity": ("heat capacity", "J_kgK"),
    "conductivity": ("conductivity", "W_mK"), "h_die": ("heat transfer in the die", "W_m2K"),
    "h_air": ("heat transfer in air", "W_m2K"), "t_air": ("air temperature", "C"),
    "t_entry": ("entry temperature", "C"),
    # drawing: outputs
    "res1": ("drawing stress res1", "MPa"), "res2": ("drawing force res2", "N"),
    "iterations": ("iterations", None), "exit_strain_min": ("smallest exit strain", None),
    "exit_strain_max": ("largest exit strain", None), "strain_max": ("largest strain", None),
    "exit_temp_min": ("lowest exit temperature", "C"),
    "exit_temp_max": ("highest exit temperature", "C"),
    "temp_max": ("largest temperature", "C"),
    "unconverged": ("iteration stopped at its limit", ""),
    "trace_cut": ("strain trace cut short", ""),
    "iteration_status": ("status of the iteration", ""),
    "missed": ("criteria above their thresholds", ""),
}
# A drawing pass schedule: values of the bar ("bar.c1"), of a pass ("pass2.alpha_deg") and of
# every pass ("fric"); the outputs carry their units in their names ("pass2.draw_stress_MPa").
_SCHEDULE = {
    "radius": ("bar radius", "mm"), "temperature": ("bar temperature", "C"),
    "exit_radius": ("exit radius", "mm"), "ratio_limit": ("draw-stress ratio limit", None),
    "law": ("flow-stress law", ""),
    # schedule: outputs, per pass (passN.) and of the whole schedule
    "delta": ("shape factor delta", None), "draw_stress_MPa": ("drawing stress", "MPa"),
    "draw_force_N": ("drawing force", "N"), "ideal_stress_MPa": ("ideal-work stress", "MPa"),
    "draw_stress_ratio": ("draw-stress ratio", None),
    "exit_strain_mean": ("mean equivalent exit strain", None),
    "exit_temp_surface_C": ("exit surface temperature", "C"),
    "axis_mean_stress_max_MPa": ("largest mean stress on the axis in the die", "MPa"),
    "cockcroft_latham_total": ("Cockcroft-Latham integral, accumulated", None),
    "worst_pass": ("pass of the largest draw-stress ratio", None),
    "ratio_max": ("largest draw-stress ratio", None),
    "passes_above_limit": ("passes above the ratio limit", None),
    "burst_passes": ("passes with tensile axis mean stress", None),
    "work_MJ_m3": ("drawing work per volume of drawn wire", "MJ_m3"),
    "feasible": ("every pass below the ratio limit", ""),
}
_EVERY = {"run_time": ("run time", "s")}
PROGRAM_QUANTITIES = {"kestriva": {**_EVERY, **_KESTRIVA}, "drawing": {**_EVERY, **_DRAWING},
                      "schedule": {**_EVERY, **_DRAWING, **_SCHEDULE}}


def quantities(program=None):
    """The known quantities of the program (of both when None)."""
    if program is None:
        return {**_EVERY, **_KESTRIVA, **_DRAWING, **_SCHEDULE}
    return PROGRAM_QUANTITIES[program]
# The prefix of a quantity of one material, one pass of a schedule, or the schedule's bar.
_PREFIXED = re.compile(r"(material\d+|pass\d+|bar)\.(\w+)$")
_STAGE = re.compile(r"(.+)\.(\d+)$")


def _split(name):
    """(prefix such as "material2" or None, quantity, stage or None) of an internal name."""
    stage = None
    staged = _STAGE.match(name)
    if staged:
        name, stage = staged[1], staged[2]
    prefixed = _PREFIXED.match(name)
    if prefixed:
        return prefixed[1], prefixed[2], stage
    return None, name, stage


def _join(prefix, quantity, stage):
    name = f"{prefix}.{quantity}" if prefix else quantity
    return f"{name}.{stage}" if stage else name


def length_unit(values):
    """The unit token and factor from mm for lengths of these magnitudes: mm down to 0.1 mm,
    um down to 0.1 um, nm below."""
    finite = [abs(v) for v in values if v is not None and math.isfinite(v) and v != 0]
    largest = max(finite, default=1.0)
    for token, factor in _LENGTH_UNITS[:-1]:
        if largest >= 0.1 / factor:
            return token, factor
    return _LENGTH_UNITS[-1]


def header(name, values=(), program=None):
    """(column name, factor from the internal value) of the quantity name; values choose the
    unit of a length."""
    if name.startswith(GRID_PREFIX):
        column, factor = header(name[len(GRID_PREFIX):], values, program)
        return GRID_PREFIX + column, factor
    known = quantities(program)
    material, quantity, stage = _split(name)
    if quantity not in known:
        return name, 1.0
    unit = known[quantity][1]
    factor = 1.0
    if unit == LENGTH:
        unit, factor = length_unit(list(values))
    if not unit or quantity.endswith("_" + unit):
        return name, factor
    return _join(material, f"{quantity}_{unit}", stage), factor


def parse(column, program=None):
    """(name, unit token or None, factor from the internal value) of a column name; a column
    that is not a known quantity is its own name without a unit."""
    if column.startswith(GRID_PREFIX):
        name, token, factor = parse(column[len(GRID_PREFIX):], program)
        return GRID_PREFIX + name, token, factor
    known = quantities(program)
    material, quantity, stage = _split(column)
    if quantity in known:
        unit = known[quantity][1]
        return column, ("mm" if unit == LENGTH else unit), 1.0
    for token in sorted(_UNITS, key=len, reverse=True):
        head = quantity[:-len(token) - 1]
        if not quantity.endswith("_" + token) or head not in known:
            continue
        unit = known[head][1]
        if unit == LENGTH and token in dict(_LENGTH_UNITS):
            return _join(material, head, stage), token, dict(_LENGTH_UNITS)[token]
        if unit == token:
            return _join(material, head, stage), token, 1.0
    return column, None, 1.0


def in_units(frame, program=None):
    """The table with column names that carry their unit and values in those units."""
    out = frame.copy()
    renamed = {}
    for name in frame.columns:
        column, factor = header(name, _numbers(frame[name]), program)
        if factor != 1.0:
            out[name] = frame[name] * factor
        renamed[name] = column
    return out.rename(columns=renamed)


def from_units(frame, program=None):
    """The inverse of in_units: internal names and values of a table read back."""
    out = frame.copy()
    renamed = {}
    for column in frame.columns:
        name, _, factor = parse(column, program)
        if factor != 1.0:
            out[column] = pd.to_numeric(frame[column], errors="coerce") / factor
        renamed[column] = name
    return out.rename(columns=renamed)


def _numbers(series):
    try:
        return [float(v) for v in series.dropna()]
    except (TypeError, ValueError):
        return []


def label(column, program=None):
    """Axis label of a column name (as in_units names it): description and unit."""
    known = quantities(program)
    name, token, _ = parse(column, program)
    material, quantity, stage = _split(name)
    if quantity not in known:
        return column
    text = known[quantity][0]
    if material:
        text = re.sub(r"(\D+)(\d+)", r"\1 \2", material) + f": {text}"
    if stage:
        text = f"{text}, stage {stage}"
    if token is None:
        return f"{text} (-)"
    return f"{text} ({_UNITS[token]})" if token else text


def unit_text(column, program=None):
    """The printed unit of a column name ("" when it has none)."""
    token = parse(column, program)[1]
    return _UNITS.get(token, "") if token else ""
