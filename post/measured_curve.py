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
# Data points a record must hold: a rise and a fall of the load need a few points each.
MIN_POINTS = 5
# Apparent hardness P/(24.5 h²) of a sharp (Berkovich-equivalent) indenter at the record's
# largest load and depth, GPa: solids lie between soft polymers and diamond.  A record outside
# carries a load or depth in another unit than the one it names.
PLAUSIBLE_HARDNESS_GPA = (1e-3, 200.0)
SEPARATORS = ("\t", ";", ",", None)     # None: blanks
_BRACKETED = re.compile(r"\s*[\(\[]\s*([^\)\]]*?)\s*[\)\]]\s*$")
_NUMBERS = {".": re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?"),
            ",": re.compile(r"[+-]?(\d+,?\d*|,\d+)([eE][+-]?\d+)?")}
# Characters a text record does not hold: the control characters of ASCII but the tab.
_CONTROL = re.compile("[\x00-\x08\x0a-\x1f\x7f]")
_BYTE_ORDER_MARKS = ((b"\xef\xbb\xbf", "utf-8"), (b"\xff\xfe\x00\x00", "utf-32-le"),
                     (b"\x00\x00\xfe\xff", "utf-32-be"), (b"\xff\xfe", "utf-16-le"),
                     (b"\xfe\xff", "utf-16-be"))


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
    warnings: list = field(default_factory=list)   # texts: the record may be wrong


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
    """The text of the file: UTF-8 (with or without a byte-order mark), UTF-16 or UTF-32 with
    their byte-order marks, else Latin-1.  UTF-16 without a byte-order mark (a NUL byte in
    every other place) cannot be told from a damaged file and is refused by name."""
    try:
        with open(path, "rb") as stream:
            raw = stream.read()
    except OSError as error:
        raise MeasuredCurveError(f"{path}: cannot be read ({error.strerror})") from None
    for mark, encoding in _BYTE_ORDER_MARKS:
        if raw.startswith(mark):
            try:
                return raw[len(mark):].decode(encoding)
            except UnicodeDecodeError as error:
                raise MeasuredCurveError(f"{path}: starts with the byte-order mark of "
                                         f"{encoding.upper()} but is not {encoding.upper()} "
                                         f"text (byte {error.start + len(mark)})") from None
    head = raw[:4096]
    if len(head) >= 8 and head.count(0) * 3 >= len(head) and \
            max(head[0::2].count(0), head[1::2].count(0)) * 5 >= len(head) * 2:
        raise MeasuredCurveError(f"{path}: the text looks like UTF-16 without a byte-order "
                                 "mark (a NUL byte in every other place); save the record as "
                                 "UTF-8 or Latin-1, or as UTF-16 with its byte-order mark")
    try:
        return raw.decode("utf-8")
    except UnicodeDecodeError:
        return raw.decode("latin-1")


def _file_lines(text):
    """The lines of the text as the file numbers them: split at line feeds (a carriage
    return before one belongs to it), or at carriage returns where the file has no line
    feed.  A DOS end-of-file mark (Ctrl-Z) at the end is dropped."""
    text = text.rstrip("\x1a")
    if "\n" not in text:
        return text.split("\r")
    return [line[:-1] if line.endswith("\r") else line for line in text.split("\n")]


def _refuse_control_characters(path, lines, skip):
    """A control character (other than the tab) in a line of the record: the line is damaged
    and its numbers cannot be trusted (pandas ends a number at a NUL byte and takes what
    stands before it)."""
    for k in range(skip, len(lines)):
        match = _CONTROL.search(lines[k])
        if match:
            code = ord(match.group())
            raise MeasuredCurveError(
                f"{path}, line {k + 1}: a control character (U+{code:04X}"
                f"{' NUL' if code == 0 else ''}) at position {match.start() + 1}: the line "
                f"is damaged or the file is not a text export: {lines[k].strip()[:80]!r}")


def _fields(text, separator):
    if separator is None:
        return text.split()
    try:
        return [cell.strip() for cell in next(csv.reader([text], delimiter=separator))]
    except csv.Error:
        # A field beyond the csv module's limit (a metadata line of many kilobytes): no row
        # of names or numbers.
        return [text]


def _is_number(cell, decimal):
    """Whether the cell is a number written with the decimal mark ("." or ",")."""
    return _NUMBERS[decimal].fullmatch(cell) is not None


def _number_layout(text):
    """(separator, decimal, field count) under which the line is a row of at least two
    numbers, or None.  decimal is "" for a row of whole numbers, which fits either mark; a
    comma-separated row with a decimal comma has its numbers quoted."""
    for separator in SEPARATORS:
        if separator is not None and separator not in text:
            continue
        cells = _fields(text, separator)
        if len(cells) < 2:
            continue
        for decimal in (".", ","):
            if all(_is_number(c, decimal) for c in cells):
                marked = any(decimal in c for c in cells)
                return separator, decimal if marked else "", len(cells)
    return None


def _fits(layout, other):
    """Whether two rows of numbers belong to one table: the same separator and field count,
    and no two different decimal marks."""
    return (layout is not None and other is not None and layout[0::2] == other[0::2]
            and (layout[1] == other[1] or not layout[1] or not other[1]))


def _mixed_decimals(path, line, decimal, first, other):
    """The error of a file whose data lines change their decimal mark."""
    names = {".": "decimal point", ",": "decimal comma"}
    return MeasuredCurveError(
        f"{path}, line {line}: the numbers are written with a {names[decimal]}, those of line "
        f"{first} with a {names[other]}: the file mixes decimal marks, and which of its "
        "numbers are meant as which cannot be told")


def _data_start(path, lines, skip):
    """Index of the first data line and the layout of the data: the first of DATA_RUN lines
    that are rows of numbers of one layout.  A row of numbers right above them in the same
    layout but with the other decimal mark is a mixed table, refused."""
    candidates = [k for k in range(skip, len(lines)) if lines[k].strip()]
    for at, k in enumerate(candidates):
        layout = _number_layout(lines[k])
        if layout is None:
            continue
        run = [(j, _number_layout(lines[j])) for j in candidates[at:at + DATA_RUN]]
        if len(run) < DATA_RUN or not all(_fits(layout, other) for _, other in run):
            continue
        decimal = next((other[1] for _, other in run if other[1]), "")
        for j, other in run:
            if decimal and other[1] and other[1] != decimal:
                raise _mixed_decimals(path, j + 1, other[1], run[0][0] + 1, decimal)
        if at > 0:
            above = _number_layout(lines[candidates[at - 1]])
            if above is not None and above[0::2] == layout[0::2] and above[1] and decimal \
                    and above[1] != decimal:
                raise _mixed_decimals(path, candidates[at - 1] + 1, above[1], k + 1, decimal)
        return k, (layout[0], decimal or ".", layout[2])
    rows = sum(1 for k in candidates if _number_layout(lines[k]) is not None)
    if 0 < rows < DATA_RUN:
        raise MeasuredCurveError(f"{path}: only {rows} line(s) of numbers after line {skip}; a "
                                 f"load-depth record needs at least {MIN_POINTS} points")
    for before, after in zip(candidates, candidates[1:]):
        first, second = _number_layout(lines[before]), _number_layout(lines[after])
        if first is not None and second is not None and first[0::2] == second[0::2] and \
                first[1] and second[1] and first[1] != second[1]:
            raise _mixed_decimals(path, after + 1, second[1], before + 1, first[1])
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
    if isinstance(skip, bool) or not isinstance(skip, int) or skip < 0:
        raise MeasuredCurveError(f"{path}: skip = {skip!r}: expected a number of lines to "
                                 "skip, 0 or more")
    lines = _file_lines(_decode(path))
    _refuse_control_characters(path, lines, skip)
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
    if len(numbers) < MIN_POINTS:
        raise MeasuredCurveError(f"{path}: {len(numbers)} data line(s) (lines {numbers[0]} .. "
                                 f"{numbers[-1]}); a load-depth record needs at least "
                                 f"{MIN_POINTS} points")
    record = Record(path=path,
                    depth=data[columns["depth"].index] * factors["depth"],
                    load=data[columns["load"].index] * factors["load"],
                    time=(data[columns["time"].index] * factors["time"]
                          if "time" in columns else None),
                    lines=numbers,
                    columns=columns, separator={"\t": "tab", None: "blanks"}.get(
                        separator, separator), decimal=decimal)
    _require_rising_time(record)
    record.warnings = implausible_units(record)
    return record


def _require_rising_time(record):
    """The time of a record rises from line to line: a time that stands or falls is a
    damaged line or two records in one file."""
    if record.time is None:
        return
    standing = ~(np.diff(record.time) > 0.0)
    if standing.any():
        k = int(np.argmax(standing)) + 1
        unit = record.columns["time"].unit
        factor = TIME_UNITS[unit.lower()]
        raise MeasuredCurveError(
            f"{record.path}, line {record.lines[k]}: the time {record.time[k] / factor:.6g} "
            f"{unit} does not rise over the {record.time[k - 1] / factor:.6g} {unit} of line "
            f"{record.lines[k - 1]}")


def implausible_units(record):
    """Warnings for a record whose largest load and depth are no indent of a solid by a sharp
    indenter: its apparent hardness P/(24.5 h²) lies outside PLAUSIBLE_HARDNESS_GPA (a load in
    uN written as mN gives a thousand times the hardness)."""
    p_max, h_max = float(np.max(record.load)), float(np.max(record.depth))
    if not (p_max > 0.0 and h_max > 0.0):
        return []
    hardness = p_max / (24.5 * (h_max / 1000.0) ** 2)     # mN/um² = GPa
    low, high = PLAUSIBLE_HARDNESS_GPA
    if low <= hardness <= high:
        return []
    units = {role: record.columns[role].unit for role in ("depth", "load")}
    return [f"{record.path}: the largest load {p_max:.4g} mN at the largest depth {h_max:.4g} "
            f"nm gives an apparent hardness P/(24.5 h²) of {hardness:.3g} GPa, outside the "
            f"{low:g} .. {high:g} GPa of solids under a sharp indenter: check the units of the "
            f"load ({units['load']}) and the depth ({units['depth']})"]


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
        values = _column_values(path, lines, kept, frame[index], decimal, index)
        bad = ~np.isfinite(values)
        if bad.any():
            k = kept[int(np.argmax(bad))]
            raise MeasuredCurveError(f"{path}, line {k + 1}: no number in column {index + 1}: "
                                     f"{lines[k].strip()!r}")
        numbers[index] = values
    return kept + 1, numbers


def _column_values(path, lines, kept, column, decimal, index):
    """The floats of a column that pandas read; a column it kept as text holds a cell that is
    no number in the file's decimal mark (NaN), or one written with the other mark (refused:
    a mixed table)."""
    if column.dtype != object:
        return pd.to_numeric(column, errors="coerce").to_numpy(dtype=float)
    cells = column.astype(str).str.strip()
    fits = cells.str.fullmatch(_NUMBERS[decimal].pattern)
    other = "," if decimal == "." else "."
    for at in np.flatnonzero(~fits.to_numpy(dtype=bool)):
        if _is_number(cells.iat[at], other):
            first = kept[int(np.argmax(fits.to_numpy(dtype=bool)))] + 1
            raise _mixed_decimals(path, kept[at] + 1, other, first, decimal)
        break
    values = pd.to_numeric(cells.where(fits).str.replace(",", ".", regex=False),
                           errors="coerce")
    return values.to_numpy(dtype=float)
