"""The map of the objective over a grid of two fitted values around the best point, with the
1σ ellipse of the covariance; all grid cases run in one batch of the executors."""
import csv
import math

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)
from matplotlib.colors import LogNorm  # noqa: E402
import numpy as np  # noqa: E402

from study import results  # noqa: E402
from study.fit.fitfile import column, unit  # noqa: E402
from study.fit.objective import case_problem, case_value  # noqa: E402
from study.fit.run import add_beaten  # noqa: E402

MAP_CSV = "fit_map.csv"
MAP_PNG = "fit_map.png"
# Half-width of the map around the best value: three standard errors, kept between these
# fractions of the value so that the map shows something even when an error is tiny or huge.
MAP_SIGMAS = 3.0
MAP_LEAST, MAP_MOST = 0.02, 0.25

def map_axes(setup, result, names):
    """Grid values of the two mapped parameters around their best values."""
    point = dict(zip(setup.names, result.best))
    by_name = {p.name: p for p in setup.parameters}
    axes = []
    for name in names:
        best = point[name]
        stderr = result.stderr[setup.names.index(name)]
        # The depth offset may lie near zero: its map spans fractions of its range instead.
        size = abs(best) if by_name[name].in_case else by_name[name].max - by_name[name].min
        half = MAP_SIGMAS * stderr if stderr and math.isfinite(stderr) else MAP_MOST * size
        half = min(max(half, MAP_LEAST * size), MAP_MOST * size)
        low = max(best - half, by_name[name].min)
        high = min(best + half, by_name[name].max)
        count = setup.map_points
        # The best value is a grid value: the halves on either side get their share of points.
        below = int(round((count - 1) * (best - low) / (high - low))) if high > low else 0
        values = np.concatenate([np.linspace(low, best, below + 1)[:-1],
                                 np.linspace(best, high, count - below)])
        axes.append(np.array([case_value(v) for v in values]))
    return axes


def map_objective(setup, result, objective, names):
    """Chi-square over the grid of the two parameters, the others at their best values;
    all grid cases run in one call of the executors."""
    best = result.best
    index = [setup.names.index(n) for n in names]
    axis_a, axis_b = map_axes(setup, result, names)
    points = []
    for b in axis_b:
        for a in axis_a:
            p = list(best)
            p[index[0]], p[index[1]] = a, b
            points.append(tuple(p))
    values = [float(r @ r) for r in objective.run(points)]
    grid = np.array(values).reshape(len(axis_b), len(axis_a))
    return axis_a, axis_b, grid, points


def ellipse(covariance, centre, sigmas=1.0, count=100):
    """Points of the ellipse x^T C^-1 x = sigmas^2 around centre."""
    eigenvalues, vectors = np.linalg.eigh(covariance)
    angle = np.linspace(0.0, 2.0 * math.pi, count)
    circle = np.vstack([np.cos(angle), np.sin(angle)]) * sigmas
    points = vectors @ (np.sqrt(np.maximum(eigenvalues, 0.0))[:, None] * circle)
    return points[0] + centre[0], points[1] + centre[1]


def write_map(setup, result, objective, names):
    axis_a, axis_b, grid, points = map_objective(setup, result, objective, names)
    chis = list(grid.flat)
    before = len(result.warnings)
    add_beaten(setup, objective, result)
    for text in result.warnings[before:]:
        objective.note(f"WARNING: {text}")
    out = setup.out
    with open(out / MAP_CSV, "w", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream)
        writer.writerow([column(names[0]), column(names[1]), "chi_square", "case", "status"])
        for k, p in enumerate(points):
            record = objective.record(p)
            problem = case_problem(record)
            writer.writerow([f"{p[setup.names.index(names[0])]:.8g}",
                             f"{p[setup.names.index(names[1])]:.8g}",
                             f"{chis[k]:.8g}", record["hash"],
                             "ok" if problem is None else f"failed: {problem}"])
    best = dict(zip(setup.names, result.best))
    figure, axes = plt.subplots(figsize=(7.5, 6.0), dpi=110)
    # The rise of chi-square over the grid's lowest on a logarithmic scale: the valley near the
    # answer (a rise of a few) and the walls far from it (thousands) both show.
    rise = grid - grid.min() + 1.0
    levels = np.geomspace(1.0, max(float(rise.max()), 10.0), 21)
    filled = axes.contourf(axis_a, axis_b, rise, levels=levels, cmap="viridis",
                           norm=LogNorm(levels[0], levels[-1]))
    axes.contour(axis_a, axis_b, rise, levels=levels, colors="white", linewidths=0.3)
    bar = figure.colorbar(filled, ax=axes, label="Chi-square over the grid's lowest, plus 1 (-)")
    bar.set_ticks(levels[::4])
    bar.set_ticklabels([f"{v:.3g}" for v in levels[::4]])
    axes.plot(best[names[0]], best[names[1]], "r*", markersize=14, label="best fit", zorder=5)
    if result.covar is not None:
        i, j = (setup.names.index(n) for n in names)
        covariance = result.covar[np.ix_([i, j], [i, j])]
        x, y = ellipse(covariance, (best[names[0]], best[names[1]]))
        axes.plot(x, y, "r-", linewidth=1.5, label="1σ ellipse (covariance)")
    lowest = np.unravel_index(np.argmin(grid), grid.shape)
    # White with a black edge, so that the marker shows on the dark valley and in the legend.
    axes.plot(axis_a[lowest[1]], axis_b[lowest[0]], linestyle="none", marker="X",
              markersize=10, color="white", markeredgecolor="black", label="grid minimum")
    axes.set_xlabel(results.label(names[0]))
    axes.set_ylabel(results.label(names[1]))
    fixed = [f"{n} = {v:.6g} {unit(n)}" for n, v in best.items() if n not in names]
    axes.set_title("Objective around the best fit" + (f" ({', '.join(fixed)})" if fixed
                                                       else "") + f"\n{setup.held}",
                   fontsize=10)
    axes.legend(loc="best")
    figure.tight_layout()
    figure.savefig(out / MAP_PNG)
    plt.close(figure)
    print(f"Map of {names[0]} x {names[1]} ({grid.size} cases): {out / MAP_PNG}, "
          f"{out / MAP_CSV}")
    return axis_a, axis_b, grid
