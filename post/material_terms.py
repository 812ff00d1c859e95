"""A layer's material in an engineer's terms, mapped to the values of "inp.dat" and back.

"inp.dat" gives a material by its yield point (`eps1`, `sig1`) and a second point of the
hardening line (`eps2`, `sig2`), so Young's modulus E = sig1/eps1 and the slope of the hardening
line Et = (sig2 - sig1)/(eps2 - eps1) follow from them.  An engineer varies the yield stress at
a fixed modulus, or the modulus at a fixed yield stress.  The terms here are

  materialK.E      Young's modulus (MPa)
  materialK.yield  the yield stress (MPa) at the given E: eps1 = yield/E, sig1 = yield
  materialK.Et     the slope of the hardening line (MPa), through the yield point to the
                   strain eps2 of "inp.dat", which is kept: sig2 = yield + Et (eps2 - eps1)

A term that is not given keeps its value of the base input, so varying the yield stress holds E
and Et, and varying E holds the yield stress and Et.  `nu` and `eps2` keep their "inp.dat"
names.
"""
import math
import re

TERMS = ("E", "yield", "Et")
MATERIALS = (1, 2)
NAMES = tuple(f"material{k}.{term}" for k in MATERIALS for term in TERMS)
# The results-table columns of the terms of both materials (stresses in MPa).
COLUMNS = tuple(f"{name}_MPa" for name in NAMES)
# The values of "inp.dat" the terms replace; `nu` and `eps2` stay as given.
REPLACED = ("eps1", "sig1", "sig2")
LABELS = {"E": "Young's modulus E (MPa)", "yield": "yield stress (MPa)",
          "Et": "hardening slope Et (MPa)"}

_NAME = re.compile(r"material([12])\.(E|yield|Et)")


class MaterialTermError(ValueError):
    """Material terms that give no usable material; the message names the values."""


def is_term(name):
    """True for a name of an engineering term (`material2.yield`, ...)."""
    return _NAME.fullmatch(name) is not None


def terms(values, k):
    """E, yield and Et (MPa) of material k of the "inp.dat" values."""
    eps1, sig1, eps2, sig2 = (values[f"material{k}.{field}"]
                              for field in ("eps1", "sig1", "eps2", "sig2"))
    if eps1 <= 0.0 or eps2 <= eps1:
        raise MaterialTermError(f"material{k}: eps1 = {eps1:g}, eps2 = {eps2:g}: the terms "
                                "need 0 < eps1 < eps2")
    return {"E": sig1 / eps1, "yield": sig1, "Et": (sig2 - sig1) / (eps2 - eps1)}


def inp_values(k, E, yield_stress, Et, eps2):
    """eps1, sig1 and sig2 of material k (as "inp.dat" names) for the terms and the kept
    strain eps2 of the hardening point."""
    prefix = f"material{k}"
    for name, value in (("E", E), ("yield", yield_stress)):
        if not (math.isfinite(value) and value > 0.0):
            raise MaterialTermError(f"{prefix}.{name} = {value:g}: expected a positive number "
                                    "of MPa")
    if not math.isfinite(Et):
        raise MaterialTermError(f"{prefix}.Et = {Et:g}: expected a finite number of MPa")
    eps1 = yield_stress / E
    if eps2 <= eps1:
        raise MaterialTermError(
            f"{prefix}: yield = {yield_stress:g} MPa at E = {E:g} MPa puts the yield point at "
            f"eps1 = {eps1:.6g}, at or beyond the hardening point eps2 = {eps2:g}; lower the "
            "yield stress, raise E or raise eps2")
    return {f"{prefix}.eps1": eps1, f"{prefix}.sig1": yield_stress,
            f"{prefix}.sig2": yield_stress + Et * (eps2 - eps1)}


def apply(values, changes):
    """The "inp.dat" values with the changes made: "inp.dat" names are set as given, then the
    terms of each material replace its eps1, sig1 and sig2, the terms not given keeping their
    values of the unchanged input (a changed eps2 moves the hardening point along the held
    line).  A material whose terms are changed together with one of the values they replace
    is refused."""
    out = dict(values)
    out.update({name: value for name, value in changes.items() if not is_term(name)})
    for k in MATERIALS:
        given = {term: changes[f"material{k}.{term}"] for term in TERMS
                 if f"material{k}.{term}" in changes}
        if not given:
            continue
        clash = [f"material{k}.{field}" for field in REPLACED if f"material{k}.{field}" in changes]
        if clash:
            raise MaterialTermError(
                f"{', '.join(f'material{k}.{t}' for t in given)} and {', '.join(clash)} both "
                f"set the flow curve of material {k}; give the terms or the inp.dat values")
        held = terms(values, k)
        held.update(given)
        out.update(inp_values(k, held["E"], held["yield"], held["Et"],
                              out[f"material{k}.eps2"]))
    return out


def columns(values):
    """The terms of both materials of "inp.dat" values as results-table columns."""
    out = {}
    for k in MATERIALS:
        try:
            held = terms(values, k)
        except MaterialTermError:
            held = dict.fromkeys(TERMS, math.nan)
        out.update({f"material{k}.{term}_MPa": held[term] for term in TERMS})
    return out
