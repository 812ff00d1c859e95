"""A measured load-depth record as an indentation instrument exports it: its depth, load and
time columns with their units.

The file may be UTF-8 (with or without a byte-order mark) or Latin-1.  Its columns are
separated by commas, semicolons, tabs or blanks, found by the reader from the data lines, and
its numbers may carry a decimal comma.  Above the data stand the column names, possibly
quoted and carrying units (`Depth (nm)`, `Load [uN]`, `depth_nm`), or a row of units under the
names; anything above the names (an instrument's metadata block) is skipped, and so are `skip`
lines given by the caller.  Columns are given by name (matched without regard to case, blanks
and the unit) or by number from 1, or found by their names: depth or displacement, load or
force, time.  The depth is returned in nm, the load in mN and the time in s.
"""
import csv
import io
import re
from dataclasses import dataclass, field

import numpy as np
import pandas as pd

# Factors to nm, mN and s, keyed by the unit written in lower case ("u" for the micro sign).
DEPTH_UNITS = {"nm": 1.0, "um": 1e3, "µm": 1e3, "μm": 1e3, "mm": 1e6}
LOAD_UNITS = {"un": 1e-3, "µn": 1e-3, "μn": 1e-3, "mn": 1.0, "n": 1e3}
TIME_UNITS = {"s": 1.0, "ms": 1e-3, "min": 60.0}
UNITS = {"depth": DEPTH_UNITS, "load": LOAD_UNITS, "time": TIME_UNITS}
# Words of a column name that say what the column holds.
ROLE_WORDS = {"depth": ("depth", "displacement", "disp"), "load": ("load", "force"),
              "time": ("time",)}
# Consecutive number lines that mark the start of the data.
DATA_RUN = 3
SEPARATORS = ("\t", ";", ",", None)     # None: blanks
_BRACKETED = re.compile(r"\s*[\(\[]\s*([^\)\]]*?)\s*[\)\]]\s*$")
_NUMBER = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?")


class MeasuredCurveError(Exception):
    """A measured record that cannot be used; the message names the file and the item."""


@dataclass
class Column:
    role: str               # depth, load or time
    index: int              # from 0
    name: str               # as the file writes it ("" when the file names no columns)
    unit: str               # as the file or the caller writes it


@dataclass
class Record:
    path: str
    depth: np.ndarray       # nm
    load: np.ndarray        # mN
    time: object            # s (np.ndarray), or None when the file has no time column
    lines: np.ndarray       # line numbers of the points in the file
    columns: dict = field(default_factory=dict)   # role -> Column
    separator: str = ""
    decimal: str = "."


def split_name(name):
    """(name without the unit, unit) of a column name: `Depth (nm)`, `Load [uN]` and
    `depth_nm` carry a unit, `Depth` none (unit "")."""
    name = name.strip().strip('"').strip()
    match = _BRACKETED.search(name)
    if match:
        return name[:match.start()].strip(), match.group(1)
    head, _, tail = name.rpartition("_")
    if head and any(tail.lower() in units for units in UNITS.values()):
        return head, tail
    return name, ""


def name_key(name):
    """The name as columns are matched: without the unit, blanks and case."""
    return re.sub(r"\s+", "", split_name(name)[0]).lower()


def _decode(path):
    try:
        with open(path, "rb") as stream:
            raw = stream.read()
    except OSError as error:
        raise MeasuredCurveError(f"{path}: cannot be read ({error.strerror})") from None
    if raw.startswith(b"\xef\xbb\xbf"):
        return raw[3:].decode("utf-8", errors="replace")
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def _fields(text, separator):
    if separator is None:
        return text.split()
    return [cell.strip() for cell in next(csv.reader([text], delimiter=separator))]


def _is_number(cell, decimal):
    return _NUMBER.fullmatch(cell.replace(decimal, ".") if decimal == "," else cell) is not None


def _number_layout(text):
    """(separator, decimal, field count) under which the line is a row of at least two
    numbers, or None."""
    for separator in SEPARATORS:
        if separator is not None and separator not in text:
            continue
        cells = _fields(text, separator)
        if len(cells) < 2:
            continue
        for decimal in (".", ","):
            if decimal == separator:
                continue
            if all(_is_number(c, decimal) for c in cells):
                return separator, decimal, len(cells)
    return None


def _data_start(path, lines, skip):
    """Index of the first data line and the layout of the data: the first of DATA_RUN lines
    that are rows of numbers of one layout."""
    candidates = [k for k in range(skip, len(lines)) if lines[k].strip()]
    for at, k in enumerate(candidates):
        layout = _number_layout(lines[k])
        if layout is None:
            continue
        following = candidates[at + 1:at + DATA_RUN]
        if all(_number_layout(lines[j]) == layout for j in following):
            return k, layout
    raise MeasuredCurveError(f"{path}: no data found (no {DATA_RUN} lines of numbers in one "
                             f"layout after line {skip})")


def _heading(lines, skip, start, separator, count):
    """Column names and units of the lines above the data: the names line and, where one
    stands between the names and the data, the units row."""
    above = [lines[k].lstrip("#").strip() for k in range(skip, start)
             if lines[k].strip()]
    rows = []
    for text in reversed(above[-2:]):
        cells = _fields(text, separator)
        if separator is None:
            cells = _join_bracketed(cells)
        if len(cells) != count:
            break
        rows.insert(0, cells)
    if not rows:
        return None, None
    if len(rows) == 2 and _is_unit_row(rows[1]):
        return rows[0], rows[1]
    return rows[-1], None


def _join_bracketed(cells):
    """Blank-separated names: a unit in brackets belongs to the name before it."""
    out = []
    for cell in cells:
        if out and _BRACKETED.fullmatch(cell):
            out[-1] += " " + cell
        else:
            out.append(cell)
    return out


def _is_unit_row(cells):
    known = [c for c in cells if _unit_of_cell(c).lower() in _ALL_UNITS]
    return bool(known) and all(len(_unit_of_cell(c)) <= 8 and " " not in _unit_of_cell(c)
                               for c in cells)


def _unit_of_cell(cell):
    cell = cell.strip().strip('"').strip()
    match = _BRACKETED.fullmatch(cell)
    return match.group(1) if match else cell


_ALL_UNITS = set().union(*UNITS.values())


def _find(path, role, wanted, names):
    """Index (from 0) of the column of a role: given by name, by number, or found by its
    name; None for an optional column not found."""
    listed = ", ".join(repr(n) for n in names) if names else "none"
    if isinstance(wanted, str) and wanted.strip().isdigit():
        wanted = int(wanted)
    if isinstance(wanted, int) and not isinstance(wanted, bool):
        count = len(names) if names else None
        if wanted < 1 or (count is not None and wanted > count):
            raise MeasuredCurveError(f"{path}: the {role} column {wanted}: the file has "
                                     f"columns 1 .. {count}" if count else
                                     f"{path}: the {role} column {wanted}: columns count "
                                     "from 1")
        return wanted - 1
    keys = [name_key(n) for n in names] if names else []
    if wanted is not None:
        key = name_key(str(wanted))
        if key in keys:
            return keys.index(key)
        raise MeasuredCurveError(f"{path}: no column named {wanted!r} for the {role} "
                                 f"(columns found: {listed})")
    for k, key in enumerate(keys):
        if any(word in key for word in ROLE_WORDS[role]):
            return k
    if role == "time":
        return None
    raise MeasuredCurveError(f"{path}: no {role} column found by its name (columns found: "
                             f"{listed}); name it with --{role} NAME or a number")


def _unit(path, role, column, given):
    """The unit of a column: from its name or units row, else the caller's; its factor."""
    unit = column.unit or given
    if not unit:
        raise MeasuredCurveError(f"{path}: the unit of the {role} column "
                                 f"{column.name or column.index + 1!r} is not given (write it "
                                 f"in the name, e.g. '{role.capitalize()} (nm)', or give "
                                 f"--{role}-unit)")
    table = UNITS[role]
    if unit.lower() not in table:
        raise MeasuredCurveError(f"{path}: the {role} column {column.name or column.index + 1!r}"
                                 f": unknown unit {unit!r} (known: "
                                 f"{', '.join(k for k in table if k.isascii())})")
    return unit, table[unit.lower()]


def read(path, depth=None, load=None, time=None, skip=0, depth_unit="", load_unit="",
         time_unit="s"):
    """The record of the file at path.  depth, load, time: a column name, a number from 1, or
    None to find the column by its name (the time column is optional).  *_unit: the unit
    where the file does not say it."""
    path = str(path)
    lines = _decode(path).splitlines()
    start, (separator, decimal, count) = _data_start(path, lines, skip)
    names, units = _heading(lines, skip, start, separator, count)
    given = {"depth": depth, "load": load, "time": time}
    columns = {}
    for role in ("depth", "load", "time"):
        index = _find(path, role, given[role], names)
        if index is None:
            continue
        name = names[index] if names else ""
        unit = _unit_of_cell(units[index]) if units else split_name(name)[1]
        columns[role] = Column(role, index, name, unit)
    factors = {}
    defaults = {"depth": depth_unit, "load": load_unit, "time": time_unit}
    for role, column in columns.items():
        column.unit, factors[role] = _unit(path, role, column, defaults[role])
    numbers, data = _numbers(path, lines, start, separator, decimal, columns)
    return Record(path=path,
                  depth=data[columns["depth"].index] * factors["depth"],
                  load=data[columns["load"].index] * factors["load"],
                  time=(data[columns["time"].index] * factors["time"]
                        if "time" in columns else None),
                  lines=numbers,
                  columns=columns, separator={"\t": "tab", None: "blanks"}.get(
                      separator, separator), decimal=decimal)


def _numbers(path, lines, start, separator, decimal, columns):
    """The line numbers of the data lines and their columns taken, as floats; blank lines are
    left out, and every other line must hold a number in every column taken."""
    try:
        frame = pd.read_csv(io.StringIO("\n".join(lines[start:])),
                            sep=r"\s+" if separator is None else separator, decimal=decimal,
                            header=None, engine="c", skip_blank_lines=True)
    except (pd.errors.ParserError, ValueError) as error:
        raise MeasuredCurveError(f"{path}: the lines from line {start + 1} on do not form one "
                                 f"table ({error})") from None
    kept = np.arange(start, len(lines))
    if len(frame) != len(kept):
        kept = np.array([k for k in kept if lines[k].strip()])
    numbers = {}
    for index in sorted(column.index for column in columns.values()):
        if index >= frame.shape[1]:
            raise MeasuredCurveError(f"{path}, line {start + 1}: no column {index + 1} "
                                     f"(the data lines hold {frame.shape[1]})")
        values = pd.to_numeric(frame[index], errors="coerce").to_numpy(dtype=float)
        bad = ~np.isfinite(values)
        if bad.any():
            k = kept[int(np.argmax(bad))]
            raise MeasuredCurveError(f"{path}, line {k + 1}: no number in column {index + 1}: "
                                     f"{lines[k].strip()!r}")
        numbers[index] = values
    return kept + 1, numbers
