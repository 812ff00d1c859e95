"""The run description "inp.dat" of kestriva as named values, read and written.

This module is the one place that knows the line layout of the file.  The values carry the
names the shipped example annotates them with: `hLayer1` .. `fineFrac`, `adaptK`, `alpha`,
`material1.nu` .. `material1.sig2`, the same for `material2`, `nLoad`, `nStep`, `kUnload` and
the depth change of every load stage as `dLoad.1` .. `dLoad.<nLoad>`.

Every value line is read as kestriva reads it: the first value of the line (on the stage line
its first three values), blanks, tabs, a comma or a slash end a value, the rest of the line is a
comment.  Reals are written in the shortest form that reads back to the same double, so a
written file gives kestriva exactly the values of the dict.
"""
import math
import re

MAX_STAGES = 50

# The value lines in file order: (line number, name, kind, comment written after the value).
# Line 33 holds nLoad, nStep and kUnload; the dLoad lines follow it.
_GRID = (
    (4, "hLayer1", float, "first (lower) sublayer of a period, mm"),
    (5, "hLayer2", float, "second (upper) sublayer of a period, mm"),
    (6, "nPeriod", int, "periods from the substrate side to the top surface"),
    (7, "Width", float, "width of the modelled specimen from the axis, mm"),
    (8, "nyLayer1", int, "nodes across a first sublayer of the two fine top periods"),
    (9, "nyLayer2", int, "nodes across a second sublayer of the two fine top periods"),
    (10, "nx", int, "node columns across the width"),
    (11, "nxFine", int, "fine column intervals next to the axis"),
    (12, "fineFrac", float, "fraction of Width for the fine columns"),
    (14, "adaptK", float, "grid grading (negative: columns drawn towards the axis)"),
    (16, "alpha", float, "indenter half-angle between the cone face and the axis, degrees"),
)
_MATERIAL_FIELDS = (("nu", "Poisson's ratio"), ("eps1", "strain at the yield point"),
                    ("sig1", "stress at the yield point, MPa"),
                    ("eps2", "strain of a point of the hardening line"),
                    ("sig2", "stress of that point, MPa"))
_MATERIALS = tuple(
    (first + k, f"material{number}.{field}", float, meaning)
    for number, first in ((1, 20), (2, 26))
    for k, (field, meaning) in enumerate(_MATERIAL_FIELDS))
_SINGLE_LINES = _GRID + _MATERIALS
STAGE_LINE = 33
STAGE_COUNTS = ("nLoad", "nStep", "kUnload")

# Comment lines of a written file, by line number.
_COMMENTS = {
    1: " Run description of a conical indentation of a multilayer specimen.",
    2: " Lengths in mm, stresses in MPa, the angle in degrees.",
    3: " ---- geometry and grid ----",
    13: " ---- grid grading ----",
    15: " ---- indenter ----",
    17: " ---- materials: nu, the yield point (eps1, sig1), a point of the hardening line"
        " (eps2, sig2)",
    18: " ----",
    19: " ---- material 1",
    25: " ---- material 2",
    31: " ---- load stages: nLoad, nStep, kUnload; then the depth change of each stage (mm;",
    32: " ---- negative: unloading)",
}

NAMES = ([name for _, name, _, _ in _SINGLE_LINES] + list(STAGE_COUNTS)
         + [f"dLoad.{i}" for i in range(1, MAX_STAGES + 1)])
_KINDS = {name: kind for _, name, kind, _ in _SINGLE_LINES}
_KINDS.update({name: int for name in STAGE_COUNTS})
_KINDS.update({f"dLoad.{i}": float for i in range(1, MAX_STAGES + 1)})

_REAL = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eEdD][+-]?\d+)?")
_INT = re.compile(r"[+-]?\d+")


class InpDatError(ValueError):
    """A run description that cannot be read or written; the message names the file (or the
    value) and the problem."""


def kind(name):
    """int or float: the kind of the named value; InpDatError for a name that is not one."""
    if name not in _KINDS:
        raise InpDatError(f"{name!r} is not a value of inp.dat; valid names: "
                          + ", ".join(NAMES[:NAMES.index("dLoad.1")]) + ", dLoad.1 .. dLoad."
                          + str(MAX_STAGES))
    return _KINDS[name]


def coerce(name, value):
    """The value as the kind of the named value (see `as_kind`)."""
    return as_kind(name, value, kind(name))


def as_kind(name, value, wanted):
    """The value as wanted (int or float): an int for an integer value (a real with an
    integral value is taken), a finite float for a real one; InpDatError naming the value
    otherwise."""
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise InpDatError(f"{name} = {value!r}: expected {_kind_word(wanted)}")
    if not math.isfinite(value):
        raise InpDatError(f"{name} = {value!r}: expected a finite number")
    if wanted is int:
        if value != int(value):
            raise InpDatError(f"{name} = {value!r}: expected an integer")
        return int(value)
    return float(value)


def _kind_word(wanted):
    return "an integer" if wanted is int else "a real number"


def _tokens(text, count):
    """The first `count` free-format values of a line (fewer if the line holds fewer)."""
    tokens = []
    rest = text
    while len(tokens) < count:
        rest = rest.lstrip(" \t")
        if not rest:
            break
        match = re.match(r"[^ \t,/]*", rest)
        tokens.append(match.group(0))
        rest = rest[match.end():]
        if not rest or rest[0] == "/":
            break
        rest = rest.lstrip(" \t")
        if rest.startswith(","):
            rest = rest[1:]
    return tokens


def _parse(token, wanted):
    if wanted is int:
        if not _INT.fullmatch(token):
            return None
        return int(token)
    if not _REAL.fullmatch(token):
        return None
    return float(token.replace("d", "e").replace("D", "e"))


def read(path):
    """The named values of the run description at path."""
    try:
        with open(path, encoding="latin-1") as stream:
            lines = [line.rstrip("\r\n") for line in stream]
    except OSError as error:
        raise InpDatError(f"{path}: cannot be read ({error.strerror})") from None

    def values(number, count, wanted, what):
        if number > len(lines):
            raise InpDatError(f"{path} ends at line {len(lines)}; line {number} should hold "
                              f"{what}")
        tokens = _tokens(lines[number - 1], count)
        parsed = [_parse(t, wanted) for t in tokens]
        if len(parsed) < count or any(v is None for v in parsed):
            raise InpDatError(f"{path}, line {number}: expected {what}, found "
                              f"{lines[number - 1].strip()!r}")
        return parsed

    out = {}
    for number, name, wanted, _ in _SINGLE_LINES:
        out[name] = values(number, 1, wanted, f"{_kind_word(wanted)} ({name})")[0]
    counts = values(STAGE_LINE, 3, int, "three integers (nLoad, nStep, kUnload)")
    out.update(zip(STAGE_COUNTS, counts))
    if not 0 <= out["nLoad"] <= MAX_STAGES:
        raise InpDatError(f"{path}, line {STAGE_LINE}: nLoad = {out['nLoad']}, expected 0 .. "
                          f"{MAX_STAGES}")
    for i in range(1, out["nLoad"] + 1):
        name = f"dLoad.{i}"
        out[name] = values(STAGE_LINE + i, 1, float, f"a real number ({name})")[0]
    return out


def stage_count(values):
    """The number of load stages the values describe: nLoad if given, else the dLoad entries."""
    if "nLoad" in values:
        return values["nLoad"]
    return sum(1 for name in values if name.startswith("dLoad."))


def complete(values):
    """The values as written: every name checked and coerced, the stage table exactly
    dLoad.1 .. dLoad.<nLoad> (entries beyond nLoad are dropped, as a shorter stage table
    leaves them out of the file); InpDatError names a missing or unusable value."""
    out = {name: coerce(name, value) for name, value in values.items()}
    n_load = stage_count(out)
    if not 0 <= n_load <= MAX_STAGES:
        raise InpDatError(f"nLoad = {n_load}: expected 0 .. {MAX_STAGES}")
    out["nLoad"] = n_load
    missing = [name for name in NAMES[:NAMES.index("dLoad.1")] if name not in out]
    missing += [f"dLoad.{i}" for i in range(1, n_load + 1) if f"dLoad.{i}" not in out]
    if missing:
        raise InpDatError("inp.dat needs a value for " + ", ".join(missing))
    return {name: out[name] for name in NAMES
            if not name.startswith("dLoad.") or int(name[6:]) <= n_load}


def _format(value):
    return str(value) if isinstance(value, int) else repr(value)


def text(values):
    """The text of the run description holding the values (see `complete`)."""
    values = complete(values)
    by_line = {number: (name, meaning) for number, name, _, meaning in _SINGLE_LINES}
    lines = []
    for number in range(1, STAGE_LINE):
        if number in by_line:
            name, meaning = by_line[number]
            lines.append(f"{_format(values[name]):<22} {name}   {meaning}")
        else:
            lines.append(_COMMENTS[number])
    counts = " ".join(_format(values[name]) for name in STAGE_COUNTS)
    lines.append(f"{counts:<22} nLoad nStep kUnload")
    for i in range(1, values["nLoad"] + 1):
        d_load = values[f"dLoad.{i}"]
        what = "loading" if d_load >= 0.0 else "unloading"
        lines.append(f"{_format(d_load):<22} dLoad.{i}   {what} stage, depth change in mm")
    return "\n".join(lines) + "\n"


def write(values, path):
    """Writes the run description holding the values to path."""
    content = text(values)
    with open(path, "w", encoding="latin-1") as stream:
        stream.write(content)
