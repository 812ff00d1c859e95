"""Readers of the files of an indentation run: "inp.dat", "log.txt", "gr2d.txt", "visual_N.tmp".

Every reader names the file and the line of a problem.  A file that cannot be used at all raises
`RunFileError`; a file that is only partly usable (a run that stopped early) is read as far as it
goes and the reader adds a note to the `notes` list it receives.
"""
import math
import os
from dataclasses import dataclass, field

import numpy as np

from post import inpdat
from post.fixed_fields import parse_int, parse_real, split_fields


class RunFileError(Exception):
    """A run file that cannot be used; the message names the file and the problem."""


def _require_file(path):
    if not os.path.isfile(path):
        folder = os.path.dirname(path) or "."
        raise RunFileError(f'"{os.path.basename(path)}" is missing in {folder}')


def _read_lines(path):
    _require_file(path)
    with open(path, encoding="latin-1") as stream:
        return [line.rstrip("\r\n") for line in stream]


# ---------------------------------------------------------------------------------------------
# "inp.dat": the run description.  Only what the post-processing needs: the cone half-angle and
# the load-stage table.

@dataclass
class RunDescription:
    alpha_deg: float            # indenter half-angle between face and axis, degrees
    n_step: int                 # steps of a loading stage
    k_unload: int               # an unloading stage makes at most k_unload * n_step steps
    d_load: list                # per stage: depth increment, mm (>= 0 loading, < 0 unloading)
    width_mm: float = math.inf  # width of the specimen from the axis, mm


def read_inp(path):
    """Read the cone angle and the load-stage table of "inp.dat" (through `post.inpdat`, the one
    reader of its layout)."""
    _require_file(path)
    try:
        values = inpdat.read(path)
    except inpdat.InpDatError as error:
        raise RunFileError(str(error)) from None
    d_load = [values[f"dLoad.{i}"] for i in range(1, values["nLoad"] + 1)]
    return RunDescription(values["alpha"], values["nStep"], values["kUnload"], d_load,
                          values["Width"])


# ---------------------------------------------------------------------------------------------
# "log.txt": banner, column header, one 84-character line of six E13.6 values per step and one
# extra line at the end of every unloading stage, closing asterisk line.  A loading step whose
# secant iteration stopped at its limit without settling is followed by a marker line
# " # unsettled step: Krit_Gs= ...  Krit_U= ..."; it belongs to the result line above it.

LOG_COLUMNS = ("dH", "P", "Ssr", "F", "SiMean", "EiMean")
LOADING, UNLOADING, END_OF_UNLOADING, UNASSIGNED = (
    "loading", "unloading", "end of unloading", "unassigned")
LOG_MARKER = "#"                 # first character (after blanks) of a marker line
UNSETTLED_MARKER = "# unsettled step"
EVENT_MARKER = "# contact event"


@dataclass
class LogRow:
    line: int                  # line number in "log.txt", from 1
    values: tuple              # dH (mm), P (mN), Ssr (MPa), F (mm2), SiMean (MPa), EiMean
    stage: int = 0             # load stage, from 1; 0 when unknown
    step: int = 0              # step of the stage, from 1; 0 on the end-of-unloading line
    kind: str = UNASSIGNED
    unsettled: bool = False    # the step stopped at the iteration limit (marker line after it)
    event: bool = False        # the state at a contact event inside a step (kestriva --events)


@dataclass
class Stage:
    number: int
    loading: bool
    rows: list = field(default_factory=list)   # the step lines of the stage
    end_row: LogRow = None                     # unloading: the extra line, if it was written
    peak: tuple = None                         # unloading: end-of-loading values it starts from


def depth_um(values):
    """Indenter depth of a result line in um."""
    return values[0] * 1000.0


def load_mN(values):
    """Indenter load of a result line in mN, positive while the indenter presses."""
    return -values[1]


def contact_radius_mm(values):
    """Radius of the contact area F of a result line (the circle of that area), mm."""
    return math.sqrt(max(values[3], 0.0) / math.pi)


def at_edge(values, width_mm):
    """Whether the contact of a result line reached the specimen's edge: a contact radius of
    Width or more (the surface beyond it is no part of the specimen)."""
    return contact_radius_mm(values) >= width_mm * (1.0 - 1e-9)


def read_log(path, notes):
    """The result lines of "log.txt" in order; incomplete or foreign lines are noted and left
    out."""
    lines = _read_lines(path)
    name = '"log.txt"'
    header = next((i for i, line in enumerate(lines) if line.strip().startswith("dH,")), None)
    if header is None:
        notes.append(f"{name} has no column header; every line of six values is read")
    rows, closed = [], False
    for index in range(0 if header is None else header + 1, len(lines)):
        text = lines[index]
        if text.strip() and set(text.strip()) == {"*"}:
            closed = True
            break
        if text.lstrip().startswith(LOG_MARKER):
            _mark(rows, text, index + 1, name, notes)
            continue
        row = _parse_log_line(text, index + 1, name, notes)
        if row is not None:
            rows.append(row)
    if not closed:
        notes.append(f"{name} has no closing line: the run stopped before its end")
    return rows


def _mark(rows, text, number, name, notes):
    """A marker line: it qualifies the result line before it (an unsettled step, a contact
    event)."""
    marker = text.strip()
    field = "unsettled" if marker.startswith(UNSETTLED_MARKER) else \
        "event" if marker.startswith(EVENT_MARKER) else None
    if field is None:
        return
    if not rows:
        notes.append(f"{name} line {number}: a marker of "
                     f"{'an unsettled step' if field == 'unsettled' else 'a contact event'} "
                     "before any result line; left out")
        return
    setattr(rows[-1], field, True)


def _parse_log_line(text, number, name, notes):
    if not text.strip():
        return None
    if len(text.rstrip()) < 6 * 14 - 1:
        notes.append(f"{name} line {number} is not a line of six values (cut short?); left out")
        return None
    try:
        values = [parse_real(f) for f in split_fields(text, [14] * 6)]
    except ValueError:
        notes.append(f"{name} line {number} is not a line of six values; left out")
        return None
    for column, value in zip(LOG_COLUMNS, values):
        if value is None:
            notes.append(f"{name} line {number}: {column} does not fit its field (asterisks)")
    return LogRow(number, tuple(math.nan if v is None else v for v in values))


def classify_rows(rows, run, notes):
    """Assign every result line to its stage and step by replaying the stage table of "inp.dat".

    A loading stage writes `n_step` lines.  An unloading stage writes step lines until contact is
    lost or `k_unload`·`n_step` steps are done, then the extra line, which repeats the values of
    the end of the last loading stage; that repetition tells where a stage ends early.
    """
    stages, position = [], 0
    current = (0.0,) * 6
    peak, peak_row = (0.0,) * 6, None
    for number, d_load in enumerate(run.d_load, start=1):
        stage = Stage(number, d_load >= 0.0)
        stages.append(stage)
        if stage.loading:
            for step in range(1, run.n_step + 1):
                if position >= len(rows):
                    return _ran_out(stages, notes)
                peak_row = _assign(rows[position], stage, step, LOADING)
                current = peak_row.values
                position += 1
            peak = current
            continue
        stage.peak = peak
        limit = run.k_unload * run.n_step
        while True:
            if position >= len(rows):
                return _ran_out(stages, notes)
            row = rows[position]
            position += 1
            done = len(stage.rows)
            if done == limit or (done >= 1 and row.values == peak):
                if row.values != peak:
                    notes.append(f'"log.txt" line {row.line}: the end-of-unloading line of stage '
                                 f"{number} does not repeat the end-of-loading values")
                _assign(row, stage, 0, END_OF_UNLOADING)
                # The extra line repeats the end of the loading, settled or not.
                row.unsettled = peak_row is not None and peak_row.unsettled
                break
            current = _assign(row, stage, done + 1, UNLOADING).values
        current = (peak[0],) + tuple(current[1:])
    if position < len(rows):
        notes.append(f'"log.txt" has {len(rows) - position} result lines more than the stage '
                     'table of "inp.dat" accounts for; they are marked unassigned')
    return stages


def _assign(row, stage, step, kind):
    row.stage, row.step, row.kind = stage.number, step, kind
    if kind == END_OF_UNLOADING:
        stage.end_row = row
    else:
        stage.rows.append(row)
    return row


def _ran_out(stages, notes):
    last = stages[-1]
    notes.append(f'"log.txt" ends in stage {last.number}: the run stopped before its end')
    return stages


def classify_by_depth(rows, notes):
    """Stages and branches without "inp.dat": the depth grows while loading and falls while
    unloading; a line after unloading lines that repeats the last loading line is the extra
    line closing an unloading stage."""
    notes.append('stages are inferred from the depth (no usable "inp.dat"): consecutive loading '
                 "stages count as one")
    stages, stage = [], None
    peak, peak_row = (0.0,) * 6, None
    previous_depth = 0.0
    for row in rows:
        depth = row.values[0]
        unloading_now = stage is not None and not stage.loading
        if unloading_now and stage.rows and row.values == peak:
            _assign(row, stage, 0, END_OF_UNLOADING)
            row.unsettled = peak_row is not None and peak_row.unsettled
            stage, previous_depth = None, depth
            continue
        if depth > previous_depth:
            loading = True
        elif depth < previous_depth:
            loading = False
        else:
            loading = stage.loading if stage is not None else True
        if stage is None or stage.loading != loading:
            stage = Stage(len(stages) + 1, loading, peak=None if loading else peak)
            stages.append(stage)
        _assign(row, stage, len(stage.rows) + 1, LOADING if loading else UNLOADING)
        if loading:
            peak, peak_row = row.values, row
        previous_depth = depth
    return stages


# ---------------------------------------------------------------------------------------------
# "gr2d.txt": four header lines, `nn ne Npov` as 3(' ' I6), node lines ' ' I4, 2(' ' E13.6),
# ' ' I3, element lines ' ' I5, 5(' ' I6).  A grid whose numbers outgrow a column writes the
# column wider; every field is preceded by a blank either way, so the lines are read as fields
# separated by blanks.  Older files with asterisks in place of numbers are read too.

@dataclass
class Grid:
    xy: np.ndarray        # (nn, 2) node positions after grading, mm
    code: np.ndarray      # (nn,) boundary code
    corners: np.ndarray   # (ne, 4) corner node numbers, from 1, in the order corner1 .. corner4
    mat: np.ndarray       # (ne,) material 1 or 2
    n_pov: int


def read_gr2d(path):
    lines = _read_lines(path)
    name = '"gr2d.txt"'
    if len(lines) < 5:
        raise RunFileError(f"{name} ends at line {len(lines)} before the line of counts")
    nn, ne, n_pov = _ints(lines[4], name, 5, ("nn", "ne", "Npov"))
    if len(lines) < 5 + nn + ne:
        raise RunFileError(f"{name} ends at line {len(lines)}; {nn} node lines and {ne} element "
                           f"lines need {5 + nn + ne}")
    xy, code = np.zeros((nn, 2)), np.zeros(nn, dtype=np.int32)
    for i in range(nn):
        number = 6 + i
        fields = _fields(lines[number - 1], 4, name, number, "a node line")
        _check_number(_int_or_stars(fields[0], name, number, "node"), i + 1, name, number, "node")
        xy[i] = [_real(f, name, number) for f in fields[1:3]]
        code[i] = _ints(fields[3], name, number, ("code",))[0]
    corners, mat = np.zeros((ne, 4), dtype=np.int64), np.zeros(ne, dtype=np.int32)
    for e in range(ne):
        number = 6 + nn + e
        values = _ints(lines[number - 1], name, number,
                       ("element", "corner1", "corner2", "corner3", "corner4", "mat"))
        _check_number(values[0], e + 1, name, number, "element")
        corners[e], mat[e] = values[1:5], values[5]
    if corners.size and (corners.min() < 1 or corners.max() > nn):
        raise RunFileError(f"{name}: a corner number lies outside the nodes 1 .. {nn}")
    return Grid(xy, code, corners, mat, n_pov)


def _required(parse, piece, name, number, label):
    """A field that must hold a value: asterisks or foreign text stop the reading."""
    try:
        value = parse(piece)
    except ValueError:
        value = None
    if value is None:
        raise RunFileError(f"{name} line {number}: {label} is not readable: {piece.strip()!r}")
    return value


def _fields(text, count, name, number, what):
    """The blank-separated fields of a line, which must be exactly `count`."""
    fields = text.split()
    if len(fields) != count:
        raise RunFileError(f"{name} line {number} is not {what} of {count} fields: "
                           f"{text.strip()!r}")
    return fields


def _ints(text, name, number, what):
    fields = _fields(text, len(what), name, number, "a line of " + ", ".join(what))
    return [_required(parse_int, piece, name, number, label)
            for label, piece in zip(what, fields)]


def _int_or_stars(text, name, number, label):
    """An integer field that may hold asterisks (None) in files of older versions."""
    try:
        return parse_int(text)
    except ValueError:
        raise RunFileError(f"{name} line {number}: {label} is not readable: "
                           f"{text.strip()!r}") from None


def _real(text, name, number):
    return _required(parse_real, text, name, number, "the number")


def _check_number(found, expected, name, number, what):
    # A number too wide for its field (asterisks) is accepted: the lines are in order.
    if found is not None and found != expected:
        raise RunFileError(f"{name} line {number}: {what} {found} where {expected} belongs")


# ---------------------------------------------------------------------------------------------
# "visual_N.tmp": lines 1-4 (four reals, " 1 ", " 1 1 0 ", nn and the number of triangles), nn
# node lines of seventeen E12.6 values, per triangle a " 3 " line and ' ' 3(' ' I4), then the
# indenter: " 3 1 ", three lines of nine E12.6 values, " 3 ", " 1  3  2 ".  Integer columns are
# widened for grids whose numbers outgrow them; fields are read as separated by blanks.

VISUAL_FIELDS = ("x_deformed_um", "y_deformed_um", "z", "ux_um", "uy_um", "epsV", "sigI_MPa",
                 "dU", "epsI", "epsX", "epsY", "epsXY", "sigM_MPa", "sigX_MPa", "sigY_MPa",
                 "tauXY_MPa", "Es_MPa")


@dataclass
class Visual:
    values: np.ndarray      # (nn, 17) node values in the order of VISUAL_FIELDS
    triangles: np.ndarray   # (nt, 3) node numbers from 1; 0 where a number overflowed its field
    indenter: np.ndarray    # (3, 9) apex, face point, axis point; empty when the file ends early


def visual_name(stage):
    return f"visual_{stage}.tmp" if 1 <= stage <= 50 else "visual.tmp"


def read_visual(path, notes):
    lines = _read_lines(path)
    name = f'"{os.path.basename(path)}"'
    if len(lines) < 4:
        raise RunFileError(f"{name} ends at line {len(lines)} before the line of counts")
    nn, nt = _ints(lines[3], name, 4, ("number of nodes", "number of triangles"))
    if len(lines) < 4 + nn:
        raise RunFileError(f"{name} ends at line {len(lines)} inside the {nn} node lines")
    values = np.array([[_real(f, name, 5 + i)
                        for f in _fields(lines[4 + i], 17, name, 5 + i, "a node line")]
                       for i in range(nn)]).reshape(nn, 17)
    first = 4 + nn
    if len(lines) < first + 2 * nt:
        raise RunFileError(f"{name} ends at line {len(lines)} inside the {nt} triangles")
    triangles = np.zeros((nt, 3), dtype=np.int64)
    overflow = False
    for t in range(nt):
        number = first + 2 * t + 2
        for k, piece in enumerate(_fields(lines[number - 1], 3, name, number, "a triangle")):
            node = _int_or_stars(piece, name, number, "a triangle corner")
            overflow |= node is None
            triangles[t, k] = 0 if node is None else node
    if overflow:
        notes.append(f"{name}: node numbers above 9999 overflow the triangle lines")
    if triangles.size and (triangles.min() < 0 or triangles.max() > nn):
        raise RunFileError(f"{name}: a triangle names a node outside 1 .. {nn}")
    start = first + 2 * nt + 1
    if len(lines) < start + 3:
        notes.append(f"{name} ends before the indenter lines")
        indenter = np.zeros((0, 9))
    else:
        indenter = np.array([[_real(f, name, start + 1 + i)
                              for f in _fields(lines[start + i], 9, name, start + 1 + i,
                                               "an indenter line")]
                             for i in range(3)])
    return Visual(values, triangles, indenter)
