"""Load-depth curves of the inverse analysis: the measured curve from a text file, the simulated
curve of a kestriva case, and the residuals between them.

Depths are handled in um and loads in mN inside the fit (the units of the run log's readers);
the measured file may give them in nm, um or mm and in uN, mN or N.
"""
import csv
import math
from dataclasses import dataclass

import numpy as np

from post.curve import branch_points
from post.kestriva_files import RunFileError, classify_rows, read_inp, read_log

# Factors to um and to mN.  "u" stands for the micro sign as well.
DEPTH_UNITS = {"nm": 1e-3, "um": 1.0, "µm": 1.0, "mm": 1e3}
LOAD_UNITS = {"uN": 1e-3, "µN": 1e-3, "mN": 1.0, "N": 1e3}
MIN_LOADING_POINTS = 5
# Residual of a measured point the simulated branch does not reach, and of every point of a
# case that failed.  Residuals of a usable simulation stay well below 1; those of an absurd one
# are cut at CAP, so that a failed case is never better than any case that ran.
PENALTY = 10.0
CAP = 5.0


class CurveError(Exception):
    """A measured curve that cannot be used; the message names the file and the item."""


@dataclass
class Branch:
    depth: np.ndarray      # um
    load: np.ndarray       # mN
    lines: np.ndarray      # line numbers of the points in the measured file (0: simulated)


@dataclass
class MeasuredCurve:
    path: str
    loading: Branch
    unloading: Branch      # empty when the curve ends at its deepest point
    depth_unit: str
    load_unit: str

    @property
    def h_max(self):
        return float(self.loading.depth[-1])

    @property
    def p_max(self):
        return float(max(self.loading.load.max(),
                         self.unloading.load.max() if self.unloading.load.size else 0.0))


def _split(text, comma):
    if comma:
        return [cell.strip() for cell in next(csv.reader([text]))]
    return text.split()


def _column_index(column, names, path, what):
    """Index (from 0) of a column given by its name or its number (from 1)."""
    if isinstance(column, bool) or not isinstance(column, (int, str)):
        raise CurveError(f"{path}: the {what} column {column!r}: expected a name or a number")
    if isinstance(column, int):
        if column < 1:
            raise CurveError(f"{path}: the {what} column {column}: columns count from 1")
        return column - 1
    if names is None:
        raise CurveError(f"{path}: the {what} column is named {column!r}, but the file has no "
                         "line of column names after its skipped lines")
    if column not in names:
        raise CurveError(f"{path}: no column named {column!r} for the {what} (columns: "
                         f"{', '.join(names)})")
    return names.index(column)


def unit_factor(unit, units, fit_file, item):
    if unit not in units:
        raise CurveError(f"{fit_file}: {item} = {unit!r} is not a unit this fit knows; "
                         f"expected one of {', '.join(units)}")
    return units[unit]


def read_measured(path, depth_column, load_column, depth_unit, load_unit, skip=0, *,
                  fit_file="fit file"):
    """The measured curve: the depth and load columns of a CSV or whitespace-separated file.

    `skip` lines are skipped first; a column given by name is looked up in the line after them,
    which then holds the column names.  Empty lines and lines starting with '#' are ignored.
    The branches are told apart by the depth maximum: up to it the loading branch, after it the
    unloading branch."""
    to_um = unit_factor(depth_unit, DEPTH_UNITS, fit_file, "[curve] depth_unit")
    to_mN = unit_factor(load_unit, LOAD_UNITS, fit_file, "[curve] load_unit")
    try:
        with open(path, encoding="utf-8-sig", errors="replace") as stream:
            lines = stream.read().splitlines()
    except OSError as error:
        raise CurveError(f"{fit_file}: the curve file {path} cannot be read "
                         f"({error.strerror})") from None
    rows = [(n, text) for n, text in enumerate(lines, start=1)
            if n > skip and text.strip() and not text.lstrip().startswith("#")]
    comma = any("," in text for _, text in rows[:2])
    names = None
    if any(isinstance(c, str) for c in (depth_column, load_column)) and rows:
        names = _split(rows[0][1], comma)
        rows = rows[1:]
    depth_at = _column_index(depth_column, names, path, "depth")
    load_at = _column_index(load_column, names, path, "load")
    numbers, line_numbers = [], []
    for number, text in rows:
        cells = _split(text, comma)
        try:
            numbers.append((float(cells[depth_at]) * to_um, float(cells[load_at]) * to_mN))
        except (IndexError, ValueError):
            raise CurveError(f"{path}, line {number}: no number in the depth column "
                             f"{depth_at + 1} and the load column {load_at + 1}: "
                             f"{text.strip()!r}") from None
        if not all(math.isfinite(v) for v in numbers[-1]):
            raise CurveError(f"{path}, line {number}: a value is not finite: {text.strip()!r}")
        line_numbers.append(number)
    if not numbers:
        raise CurveError(f"{path}: no data line")
    data, line_numbers = np.array(numbers), np.array(line_numbers)
    deepest = int(np.argmax(data[:, 0]))
    loading = Branch(data[:deepest + 1, 0], data[:deepest + 1, 1], line_numbers[:deepest + 1])
    unloading = Branch(data[deepest + 1:, 0], data[deepest + 1:, 1], line_numbers[deepest + 1:])
    _check_loading(path, loading)
    return MeasuredCurve(str(path), loading, unloading, depth_unit, load_unit)


def _check_loading(path, loading):
    if np.any(loading.depth < 0.0):
        k = int(np.argmax(loading.depth < 0.0))
        raise CurveError(f"{path}, line {loading.lines[k]}: the depth is negative; depths "
                         "count from the unloaded surface into the specimen")
    count = len(loading.depth)
    if count < MIN_LOADING_POINTS:
        raise CurveError(f"{path}: the loading branch (up to the deepest point, line "
                         f"{loading.lines[-1]}) holds {count} points; at least "
                         f"{MIN_LOADING_POINTS} are needed")
    steps = np.diff(loading.depth)
    if np.any(steps <= 0.0):
        k = int(np.argmax(steps <= 0.0)) + 1
        raise CurveError(f"{path}, line {loading.lines[k]}: the depth does not increase on the "
                         f"loading branch (line {loading.lines[k - 1]} is as deep or deeper)")
    if loading.load.max() <= 0.0:
        raise CurveError(f"{path}: no load of the loading branch is positive")


# ---------------------------------------------------------------------------------------------
# The simulated curve of a case

@dataclass
class SimulatedCurve:
    loading: Branch
    unloading: Branch        # from the deepest point down to the last step of the stage
    lifted_off: bool         # the unloading stage ended because the indenter lost contact


def read_simulated(run_dir):
    """The loading branch of stage 1 (from the unloaded surface) and the unloading branch of
    stage 2 (from the deepest point) of a case run on the fit's two-stage schedule."""
    notes = []
    run = read_inp(f"{run_dir}/inp.dat")
    stages = classify_rows(read_log(f"{run_dir}/log.txt", notes), run, notes)
    if not stages or not stages[0].loading or not stages[0].rows:
        raise RunFileError(f'{run_dir}/log.txt holds no loading step' +
                           (f" ({'; '.join(notes)})" if notes else ""))
    if len(stages[0].rows) < run.n_step:
        raise RunFileError(f"{run_dir}/log.txt: the loading stage stopped after "
                           f"{len(stages[0].rows)} of {run.n_step} steps")
    empty = Branch(np.zeros(0), np.zeros(0), np.zeros(0, dtype=int))
    loading = Branch(*branch_points(stages[0]), np.zeros(0, dtype=int))
    if len(stages) < 2:
        return SimulatedCurve(loading, empty, False)
    stage = stages[1]
    unloading = Branch(*branch_points(stage), np.zeros(0, dtype=int))
    # An unloading stage that ends before its step limit ended because the indenter lifted off.
    lifted = stage.end_row is not None and len(stage.rows) < run.k_unload * run.n_step
    return SimulatedCurve(loading, unloading, lifted)


def _interpolate(sim, depth):
    """Simulated load at the measured depths; NaN where the branch does not reach."""
    order = np.argsort(sim.depth, kind="stable")
    h, p = sim.depth[order], sim.load[order]
    out = np.interp(depth, h, p)
    out[(depth < h[0]) | (depth > h[-1])] = math.nan
    return out


def simulated_at(measured, simulated):
    """Simulated loads (mN) at the measured depths of the loading and the unloading branch.
    Where a branch does not reach a measured depth the value is NaN, except below the depth
    where the simulated indenter lifted off on unloading: there it no longer touches the
    specimen and the load is 0."""
    loading = _interpolate(simulated.loading, measured.loading.depth)
    if not measured.unloading.depth.size:
        return loading, np.zeros(0)
    if not simulated.unloading.depth.size:
        return loading, np.full(measured.unloading.depth.shape, math.nan)
    unloading = _interpolate(simulated.unloading, measured.unloading.depth)
    if simulated.lifted_off:
        unloading[measured.unloading.depth < simulated.unloading.depth.min()] = 0.0
    return loading, unloading


def residuals(measured, simulated_loads, weights):
    """Normalised residuals (simulated - measured) / measured maximum load, cut at +-CAP,
    each branch times its weight; PENALTY where the simulation has no value."""
    parts = []
    for branch, sim, weight in zip((measured.loading, measured.unloading), simulated_loads,
                                   weights):
        r = np.clip((sim - branch.load) / measured.p_max, -CAP, CAP)
        r[~np.isfinite(sim)] = PENALTY
        parts.append(weight * r)
    return np.concatenate(parts)


def failed_residuals(measured, weights):
    """Residuals of a case without a usable result."""
    return np.concatenate([np.full(len(measured.loading.depth), PENALTY * weights[0]),
                           np.full(len(measured.unloading.depth), PENALTY * weights[1])])
