"""The optimum of one result over one varied value, at each combination of the others.

Along the varied value the cases give the result at the grid points only; the optimum is
located between them by the parabola through the best grid point and its two neighbours (the
grid need not be evenly spaced).  Where the best grid point is the first or last point of the
range that ran, the parabola has no point on one side: the optimum is reported at that grid
point and flagged `on_edge`, since the true optimum may lie outside the range studied.
"""
import dataclasses

import numpy as np
import pandas as pd

from study.columns import GRID_PREFIX

GOALS = ("min", "max")


@dataclasses.dataclass
class Seek:
    """What to optimise: the result column, the varied value it is optimised over, and
    whether the lowest or the highest result is sought."""

    result: str
    over: str
    goal: str = "min"


def vertex(xs, ys):
    """The extremum (x, y) of the parabola through three points; the middle point itself when
    the three lie on a line."""
    a, b, c = np.polyfit(np.asarray(xs, dtype=float), np.asarray(ys, dtype=float), 2)
    scale = max(abs(v) for v in ys) or 1.0
    span = (max(xs) - min(xs)) or 1.0
    if abs(a) * span * span <= 1e-12 * scale:
        return float(xs[1]), float(ys[1])
    x = -b / (2.0 * a)
    return float(x), float(np.polyval((a, b, c), x))


def along(xs, ys, goal="min"):
    """The optimum along one line of grid points (xs ascending, ys finite): returns
    (x, y, grid x, grid y, on_edge)."""
    sign = 1.0 if goal == "min" else -1.0
    best = int(np.argmin(sign * np.asarray(ys, dtype=float)))
    grid_x, grid_y = float(xs[best]), float(ys[best])
    if best == 0 or best == len(xs) - 1:
        return grid_x, grid_y, grid_x, grid_y, True
    x, y = vertex(xs[best - 1:best + 2], ys[best - 1:best + 2])
    return x, y, grid_x, grid_y, False


def table(frame, names, seek):
    """One row per combination of the varied values other than seek.over, over the cases of
    frame that gave the result: those values, the optimum seek.over and result (parabola), the
    best grid point and result, and `on_edge`.  Columns keep the names of frame; the grid
    point columns get the prefix GRID_PREFIX."""
    others = [name for name in names if name != seek.over]
    result, over = seek.result, seek.over
    columns = others + [over, result, GRID_PREFIX + over, GRID_PREFIX + result, "on_edge"]
    data = frame[others + [over, result]].dropna()
    if not others:
        groups = [((), data)]
    else:
        groups = data.groupby(others[0] if len(others) == 1 else others, sort=True)
    rows = []
    for key, group in groups:
        line = group.sort_values(over)
        if line.empty:
            continue
        key = key if isinstance(key, tuple) else (key,)
        found = along(line[over].to_numpy(float), line[result].to_numpy(float), seek.goal)
        rows.append(dict(zip(columns, list(key) + list(found))))
    out = pd.DataFrame(rows, columns=columns)
    out["on_edge"] = out["on_edge"].astype(bool)
    return out
