"""The plots of a study: a line per output over one varied value, a map per output over two.

Every plot works on the table in its units (column names as `columns.in_units` gives them) and
on the cases that ran; failed cases are marked, never drawn as values.  Its title names the
output and the values held fixed.  A map draws filled contours only where the sampling
supports them (a full grid of at least CONTOUR_POINTS values along each side); otherwise each
case is a coloured cell (on a grid) or a coloured point (a sampled study), with its value
written in the cell where there are few.  On a map, counts, flags and status texts are
classes, each with a colour of its own, never contours; on a line plot counts are points.  An output that is the same in every case is not
drawn; `constant` lists it instead.  Markers and the legend stay inside the figure and off the
data: the legend goes under the axes, and the axes reach half a cell beyond the outer points.
"""
import math

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402
from matplotlib.colors import BoundaryNorm, ListedColormap  # noqa: E402
from matplotlib.ticker import MaxNLocator  # noqa: E402

from study import columns  # noqa: E402

CONTOUR_POINTS = 5          # values along each side of a grid below which cells are drawn
ANNOTATE_CELLS = 49         # cells of a grid up to which each carries its value
MAX_CLASSES = 10
TICKED_VALUES = 9           # values along a side up to which each gets its tick
CONSTANT_TOLERANCE = 1e-9   # relative spread below which an output counts as constant

# The values a title names when they are held fixed, per program.
_HELD = {"drawing": ("fric", "c1", "c4", "c5", "speed", "r0", "reduction", "alpha_deg", "nr"),
         "kestriva": ("hLayer1", "hLayer2", "nPeriod", "alpha", "material1.sig1",
                      "material2.sig1", "Width", "nx", "nxFine", "nyLayer1", "nyLayer2"),
         "schedule": ("fric", "speed", "bar.radius", "bar.c1", "ratio_limit", "nr")
         + tuple(f"pass{n}.{key}" for n in range(1, 6)
                 for key in ("reduction", "exit_radius", "alpha_deg"))}
_GRID_VALUES = ("nr", "nx", "nxFine", "nyLayer1", "nyLayer2")


# ---------------------------------------------------------------------------------------------
# What a column is

def constant_value(series):
    """The value of a column that is the same in every case that gave one, else None."""
    values = series.dropna()
    if values.empty:
        return None
    if not pd.api.types.is_numeric_dtype(values) or pd.api.types.is_bool_dtype(values):
        return values.iloc[0] if values.nunique() == 1 else None
    numbers = values.to_numpy(dtype=float)
    low, high = numbers.min(), numbers.max()
    if high - low <= CONSTANT_TOLERANCE * max(abs(low), abs(high)):
        return float(numbers.mean())
    return None


def is_classes(series):
    """Counts, flags and texts are drawn as classes."""
    return (pd.api.types.is_bool_dtype(series) or pd.api.types.is_integer_dtype(series)
            or not pd.api.types.is_numeric_dtype(series))


def _classes(series):
    """(class of every row as an index or -1, class labels) of a count, flag or text."""
    values = series.dropna()
    if pd.api.types.is_integer_dtype(series) and not pd.api.types.is_bool_dtype(series) \
            and values.nunique() > MAX_CLASSES:
        # Runs of neighbouring counts that occur, so that no class is empty.
        groups = np.array_split(np.sort(values.unique()).astype(int), MAX_CLASSES)
        starts = [int(g[0]) for g in groups]
        labels = [f"{g[0]}" if len(g) == 1 else f"{g[0]}-{g[-1]}" for g in groups]
        index = np.searchsorted(starts, series.to_numpy(float, na_value=np.nan), "right") - 1
        index[series.isna().to_numpy()] = -1
        return index, labels
    kinds = sorted(values.unique(), key=lambda v: (str(type(v)), v))
    labels = [str(k) for k in kinds]
    lookup = {k: i for i, k in enumerate(kinds)}
    index = np.array([lookup.get(v, -1) if not pd.isna(v) else -1 for v in series])
    return index, labels


# ---------------------------------------------------------------------------------------------
# Titles

def held_words(program, base, names):
    """The values held fixed, as the words of a title line: the program's chief values that
    are not varied."""
    if not base:
        return []
    values = dict(base)
    if program == "drawing" and "r0" in values and "r1" in values:
        values["reduction"] = 100.0 * (1.0 - (values["r1"] / values["r0"]) ** 2)
    varied = set(names)
    if varied & {"r1", "reduction"}:
        varied |= {"r1", "reduction"}
    for name in list(varied):      # a schedule's pass: its reduction sets its exit radius
        head, _, key = name.partition(".")
        if key in ("reduction", "exit_radius"):
            varied |= {f"{head}.reduction", f"{head}.exit_radius"}
    parts = ["held:"]
    grid = False
    for name in _HELD.get(program, ()):
        if name in varied or name not in values:
            continue
        column, factor = columns.header(name, [values[name]], program)
        unit = columns.unit_text(column, program)
        text = f"{name} = {values[name] * factor:.4g}" + (f" {unit}" if unit else "")
        if name in _GRID_VALUES and not grid:
            text, grid = "grid " + text, True
        parts.append(text + ",")
    return parts[:-1] + [parts[-1].rstrip(",")] if len(parts) > 1 else []


def _title(ax, column, program, held):
    """The output and the values held fixed, lines broken between values only."""
    lines = [columns.label(column, program)]
    line = ""
    for word in held:
        if line and len(line) + len(word) > 90:
            lines.append(line)
            line = ""
        line = f"{line} {word}".strip()
    if line:
        lines.append(line)
    ax.set_title("\n".join(lines), fontsize=9)


# ---------------------------------------------------------------------------------------------
# Plots

def line_plot(path, ok, failed, x, column, program, held, optimum=None):
    """The output column over the varied value x: a line through the cases that ran."""
    data = ok.dropna(subset=[column]).sort_values(x)
    fig, ax = plt.subplots(figsize=(6.5, 4.5))
    series = data[column]
    if pd.api.types.is_integer_dtype(series) and not pd.api.types.is_bool_dtype(series):
        # Counts at their values, as points: no line between whole numbers.
        ax.plot(data[x], series.astype(float), "o", label="cases")
        ax.yaxis.set_major_locator(MaxNLocator(integer=True))
    elif is_classes(series):
        index, labels = _classes(series)
        ax.plot(data[x], index, "o", label="cases")
        ax.set_yticks(range(len(labels)), labels)
    else:
        ax.plot(data[x], data[column].astype(float), "o-", label="cases")
    for value in failed[x]:
        ax.axvline(value, color="r", ls=":", lw=1)
    if len(failed):
        ax.plot([], [], "r:", label="failed case")
    if optimum is not None and len(optimum):
        _optimum_markers(ax, optimum[x], optimum[column], optimum["on_edge"])
    ax.set_xlabel(columns.label(x, program))
    ax.set_ylabel(columns.label(column, program))
    ax.margins(x=0.05, y=0.1)
    ax.grid(True, alpha=0.3)
    _title(ax, column, program, held)
    return _save(fig, ax, path)


def map_plot(path, ok, failed, x, y, column, program, held, grid=True, optimum=None):
    """The output column over the varied values x and y."""
    fig, ax = plt.subplots(figsize=(7, 5.2))
    data = ok.dropna(subset=[column])
    classes = is_classes(data[column])
    if classes:
        index, labels = _classes(data[column])
        data = data.assign(_class=index)
        ordered = pd.api.types.is_integer_dtype(data[column]) \
            and not pd.api.types.is_bool_dtype(data[column])
        colours = plt.get_cmap("viridis", len(labels)) if ordered else \
            ListedColormap(plt.get_cmap("tab10").colors[:len(labels)])
        norm = BoundaryNorm(np.arange(-0.5, len(labels)), colours.N)
        value, cmap = "_class", colours
    else:
        value, cmap, norm = column, "viridis", None
    if grid:
        xs = np.sort(pd.concat([ok[x], failed[x]]).unique()).astype(float)
        ys = np.sort(pd.concat([ok[y], failed[y]]).unique()).astype(float)
        table = data.pivot_table(index=y, columns=x, values=value, aggfunc="first")
        values = table.reindex(index=ys, columns=xs).to_numpy(dtype=float, na_value=np.nan)
        contour = (not classes and len(xs) >= CONTOUR_POINTS and len(ys) >= CONTOUR_POINTS
                   and np.isfinite(values).all())
        if contour:
            shown = ax.contourf(xs, ys, values, levels=14, cmap=cmap)
            ax.plot(data[x], data[y], "k.", ms=2, label="cases")
        else:
            shown = ax.pcolormesh(_edges(xs), _edges(ys), np.ma.masked_invalid(values),
                                  cmap=cmap, norm=norm, edgecolors="w", linewidth=0.5)
            if not classes and values.size <= ANNOTATE_CELLS:
                _annotate(ax, xs, ys, values)
        ax.set_xlim(_edges(xs)[0], _edges(xs)[-1])
        ax.set_ylim(_edges(ys)[0], _edges(ys)[-1])
        # Ticks at the values studied, where they are few enough to read.
        if len(xs) <= TICKED_VALUES:
            ax.set_xticks(xs, [f"{v:g}" for v in xs])
        if len(ys) <= TICKED_VALUES:
            ax.set_yticks(ys, [f"{v:g}" for v in ys])
    else:
        shown = ax.scatter(data[x], data[y], c=data[value].astype(float), cmap=cmap, norm=norm,
                           s=40, edgecolors="k", linewidths=0.3)
        ax.margins(0.08)
    bar = fig.colorbar(shown, ax=ax, label=columns.label(column, program))
    if classes:
        # One colour per class, named with its number of cases.
        bar.set_ticks(range(len(labels)),
                      labels=[f"{text} ({int((index == i).sum())})"
                              for i, text in enumerate(labels)])
        bar.ax.tick_params(length=0)
    if len(failed):
        ax.plot(failed[x], failed[y], "rx", ms=8, mew=2, label="failed case")
    if optimum is not None and len(optimum):
        _optimum_markers(ax, optimum[x], optimum[y], optimum["on_edge"], line=True)
    ax.set_xlabel(columns.label(x, program))
    ax.set_ylabel(columns.label(y, program))
    _title(ax, column, program, held)
    return _save(fig, ax, path)


def _edges(centres):
    """Cell edges halfway between grid values, half a step beyond the outer ones."""
    if len(centres) == 1:
        step = abs(centres[0]) * 0.1 or 1.0
        return np.array([centres[0] - step / 2, centres[0] + step / 2])
    middle = (centres[1:] + centres[:-1]) / 2
    return np.concatenate([[2 * centres[0] - middle[0]], middle, [2 * centres[-1] - middle[-1]]])


def _annotate(ax, xs, ys, values):
    finite = values[np.isfinite(values)]
    middle = (finite.min() + finite.max()) / 2 if finite.size else 0.0
    for j, yv in enumerate(ys):
        for i, xv in enumerate(xs):
            if math.isfinite(values[j, i]):
                # Below the cell's centre, where a marker of the case may sit.
                ax.annotate(f"{values[j, i]:.4g}", (xv, yv), xytext=(0, -7),
                            textcoords="offset points", ha="center", va="top", fontsize=7,
                            color="k" if values[j, i] > middle else "w")


def _optimum_markers(ax, xs, ys, on_edge, line=False):
    xs, ys, on_edge = (np.asarray(v) for v in (xs, ys, on_edge))
    if line:
        ax.plot(xs, ys, "w-", lw=1.5, zorder=3)
    inside = ~on_edge.astype(bool)
    ax.plot(xs[inside], ys[inside], "o", mfc="w", mec="k", ms=7, zorder=4,
            label="optimum (parabola through the best three)")
    if (~inside).any():
        ax.plot(xs[~inside], ys[~inside], "s", mfc="none", mec="r", mew=2, ms=9, zorder=4,
                label="best at the edge of the range (optimum may lie outside)")


def _save(fig, ax, path):
    handles, _ = ax.get_legend_handles_labels()
    if handles:
        ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=2, fontsize=8,
                  frameon=False)
    fig.savefig(path, dpi=120, bbox_inches="tight")
    plt.close(fig)
    return path
