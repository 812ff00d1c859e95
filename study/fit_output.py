"""Results of a fit: the report, the measured and best simulated curves, and the map of the
objective over two fitted parameters."""
import csv
import json
import math
import shutil

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)
import numpy as np  # noqa: E402

from post import inpdat  # noqa: E402
from study import results  # noqa: E402
from study.fit_run import best_point, case_problem, case_value, identifier  # noqa: E402
from study.fit_curve import DEPTH_UNITS, LOAD_UNITS, read_simulated, simulated_at  # noqa: E402

REPORT = "fit_report.txt"
CURVE_CSV = "fit_curve.csv"
CURVE_PNG = "fit.png"
MAP_CSV = "fit_map.csv"
MAP_PNG = "fit_map.png"
BEST_INPUT = "best_inp.dat"
RESULT_JSON = "fit_result.json"
# Half-width of the map around the best value: three standard errors, kept between these
# fractions of the value so that the map shows something even when an error is tiny or huge.
MAP_SIGMAS = 3.0
MAP_LEAST, MAP_MOST = 0.02, 0.25


def _duration(seconds):
    return f"{seconds:.1f} s" if seconds < 120 else f"{seconds:.0f} s ({seconds / 60:.1f} min)"


def _correlation(result):
    """The correlation matrix of the fitted values from lmfit's covariance (None when the fit
    gave none)."""
    covar = result.covar
    if covar is None:
        return None
    n = covar.shape[0]
    return [[covar[i, j] / math.sqrt(covar[i, i] * covar[j, j]) for j in range(n)]
            for i in range(n)]


def _correlation_matrix(setup, result):
    names = setup.names
    width = max(len(n) for n in names) + 2
    lines = ["[[Correlation matrix]]", " " * width + "".join(f"{n:>{width}}" for n in names)]
    correlation = _correlation(result)
    for i, a in enumerate(names):
        if correlation is None:
            cells = [f"{'-':>{width}}"] * len(names)
        else:
            cells = [f"{c:>{width}.4f}" for c in correlation[i]]
        lines.append(f"{a:<{width}}" + "".join(cells))
    return lines


def report_text(setup, result, objective, wall):
    import lmfit
    curve = setup.curve
    lines = [f"Fit of {setup.path}",
             f"Measured curve: {curve.path} ({len(curve.loading.depth)} loading points, "
             f"{len(curve.unloading.depth)} unloading points, maximum depth "
             f"{curve.h_max / DEPTH_UNITS[curve.depth_unit]:g} {curve.depth_unit}, maximum load "
             f"{curve.p_max / LOAD_UNITS[curve.load_unit]:g} {curve.load_unit})",
             f"Base input: {setup.base_path}; residuals: (simulated - measured load) / measured "
             f"maximum load, weights {setup.weights[0]:g} (loading) and {setup.weights[1]:g} "
             "(unloading)",
             f"Finite-difference step of the Jacobian: {setup.step:.3g} of each value", "",
             "Best values:"]
    width = max(len(n) for n in setup.names)
    for name, value in zip(setup.names, best_point(setup, result)):
        p = result.params[identifier(name)]
        error = "not determined" if p.stderr is None else f"+/- {p.stderr:.4g}"
        relative = "" if p.stderr is None or value == 0 else f" ({abs(p.stderr / value):.2%})"
        lines.append(f"  {name:<{width}} = {value:.6g} {error}{relative}")
    lines += ["", f"Reduced chi-square: {result.redchi:.6g}",
              f"kestriva cases: {len(objective.memo)} in this fit ({objective.new_cases} run "
              f"now, {len(objective.memo) - objective.new_cases} from the case cache, "
              f"{objective.failures} failed)",
              f"Residual evaluations: {objective.evaluations}",
              f"Wall time: {_duration(wall)}",
              f"Solver: {result.message}", ""]
    lines += _correlation_matrix(setup, result) + [""]
    lines += lmfit.fit_report(result).splitlines()
    return "\n".join(lines) + "\n"


def _write_json(setup, result, objective, wall, path):
    """The numbers of the report for programs: best values, standard errors (null when not
    determined), correlation matrix, reduced chi-square, case counts and wall time."""
    def number(value):
        return None if value is None or not math.isfinite(value) else float(value)

    params = [result.params[identifier(n)] for n in setup.names]
    correlation = _correlation(result)
    if correlation is not None:
        correlation = [[number(c) for c in row] for row in correlation]
    data = {"parameters": setup.names,
            "best": dict(zip(setup.names, best_point(setup, result))),
            "stderr": {n: number(p.stderr) for n, p in zip(setup.names, params)},
            "correlation": correlation, "reduced_chi_square": number(result.redchi),
            "cases": len(objective.memo), "cases_run_now": objective.new_cases,
            "failed_cases": objective.failures, "evaluations": objective.evaluations,
            "wall_time_s": wall, "message": result.message}
    path.write_text(json.dumps(data, indent=1) + "\n", encoding="utf-8")


def _best_curves(setup, objective, result):
    point = best_point(setup, result)
    record = objective.memo[point][1]
    if case_problem(record) is not None:
        return point, record, None
    return point, record, read_simulated(record["dir"])


def write_results(setup, result, objective, wall):
    out = setup.out
    text = report_text(setup, result, objective, wall)
    (out / REPORT).write_text(text, encoding="utf-8")
    print(text, end="")
    _write_json(setup, result, objective, wall, out / RESULT_JSON)
    point, record, simulated = _best_curves(setup, objective, result)
    values = dict(setup.base)
    values.update(zip(setup.names, point))
    inpdat.write(values, out / BEST_INPUT)
    if simulated is None:
        print(f"The best point's case {record['hash']} failed: no curve written")
        return
    shutil.copy(record["dir"] / "log.txt", out / "best_log.txt")
    _write_curve_csv(setup, simulated, out / CURVE_CSV)
    _plot_curves(setup, simulated, out / CURVE_PNG)
    print(f"Written in {out}: {REPORT}, {RESULT_JSON}, {CURVE_CSV}, {CURVE_PNG}, {BEST_INPUT}, "
          "best_log.txt, fit_log.txt")


def _write_curve_csv(setup, simulated, path):
    curve = setup.curve
    h_unit, p_unit = DEPTH_UNITS[curve.depth_unit], LOAD_UNITS[curve.load_unit]
    loads = simulated_at(curve, simulated)
    with open(path, "w", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream)
        writer.writerow(["branch", "line", f"depth_{curve.depth_unit}",
                         f"measured_load_{curve.load_unit}", f"simulated_load_{curve.load_unit}",
                         "residual"])
        for name, branch, sim in zip(("loading", "unloading"),
                                     (curve.loading, curve.unloading), loads):
            for line, h, p, s in zip(branch.lines, branch.depth, branch.load, sim):
                residual = (s - p) / curve.p_max
                writer.writerow([name, line, f"{h / h_unit:.8g}", f"{p / p_unit:.8g}",
                                 "" if not math.isfinite(s) else f"{s / p_unit:.8g}",
                                 "" if not math.isfinite(residual) else f"{residual:.6g}"])


def _plot_curves(setup, simulated, path):
    curve = setup.curve
    h_unit, p_unit = DEPTH_UNITS[curve.depth_unit], LOAD_UNITS[curve.load_unit]
    loads = simulated_at(curve, simulated)
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(8.0, 7.0), dpi=110, sharex=True,
                                         gridspec_kw={"height_ratios": [3, 1]})
    for name, branch, sim_branch, sim, colour in zip(
            ("loading", "unloading"), (curve.loading, curve.unloading),
            (simulated.loading, simulated.unloading), loads, ("tab:blue", "tab:red")):
        if branch.depth.size:
            top.plot(branch.depth / h_unit, branch.load / p_unit, "o", color=colour,
                     markersize=4, label=f"measured, {name}")
            residual = (sim - branch.load) / curve.p_max
            bottom.plot(branch.depth / h_unit, residual, "o-", color=colour, markersize=3,
                        linewidth=0.8, label=name)
        if sim_branch.depth.size:
            top.plot(sim_branch.depth / h_unit, sim_branch.load / p_unit, "-", color=colour,
                     linewidth=1.2, label=f"best simulation, {name}")
    top.set_ylabel(f"Load P ({curve.load_unit})")
    top.set_title(f"Fit of {', '.join(setup.names)}")
    top.grid(True, linewidth=0.4, alpha=0.6)
    top.legend(loc="best")
    bottom.axhline(0.0, color="black", linewidth=0.6)
    bottom.set_xlabel(f"Depth h ({curve.depth_unit})")
    bottom.set_ylabel("Residual / P_max (-)")
    bottom.grid(True, linewidth=0.4, alpha=0.6)
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)


# ---------------------------------------------------------------------------------------------
# The map of the objective over two fitted parameters

def map_axes(setup, result, names):
    """Grid values of the two mapped parameters around their best values."""
    point = dict(zip(setup.names, best_point(setup, result)))
    by_name = {p.name: p for p in setup.parameters}
    axes = []
    for name in names:
        best = point[name]
        stderr = result.params[identifier(name)].stderr
        half = MAP_SIGMAS * stderr if stderr and math.isfinite(stderr) else MAP_MOST * abs(best)
        half = min(max(half, MAP_LEAST * abs(best)), MAP_MOST * abs(best))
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
    """Sum of squares over the grid of the two parameters, the others at their best values;
    all grid cases run in one call of the executors."""
    best = best_point(setup, result)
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
    out = setup.out
    with open(out / MAP_CSV, "w", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream)
        writer.writerow([names[0], names[1], "sum_of_squares", "case", "status"])
        for k, p in enumerate(points):
            record = objective.memo[p][1]
            problem = case_problem(record)
            writer.writerow([f"{p[setup.names.index(names[0])]:.8g}",
                             f"{p[setup.names.index(names[1])]:.8g}",
                             f"{grid.flat[k]:.8g}", record["hash"],
                             "ok" if problem is None else f"failed: {problem}"])
    best = dict(zip(setup.names, best_point(setup, result)))
    figure, axes = plt.subplots(figsize=(7.5, 6.0), dpi=110)
    filled = axes.contourf(axis_a, axis_b, grid, levels=20, cmap="viridis")
    axes.contour(axis_a, axis_b, grid, levels=20, colors="white", linewidths=0.3)
    figure.colorbar(filled, ax=axes, label="Sum of squared residuals (-)")
    axes.plot(best[names[0]], best[names[1]], "r*", markersize=14, label="best fit")
    if result.covar is not None:
        i, j = (result.var_names.index(identifier(n)) for n in names)
        covariance = result.covar[np.ix_([i, j], [i, j])]
        x, y = ellipse(covariance, (best[names[0]], best[names[1]]))
        axes.plot(x, y, "r-", linewidth=1.5, label="1σ ellipse (covariance)")
    lowest = np.unravel_index(np.argmin(grid), grid.shape)
    axes.plot(axis_a[lowest[1]], axis_b[lowest[0]], "wx", markersize=10,
              label="grid minimum")
    axes.set_xlabel(results.label(names[0]))
    axes.set_ylabel(results.label(names[1]))
    axes.set_title("Objective around the best fit")
    axes.legend(loc="best")
    figure.tight_layout()
    figure.savefig(out / MAP_PNG)
    plt.close(figure)
    print(f"Map of {names[0]} x {names[1]} ({grid.size} cases): {out / MAP_PNG}, "
          f"{out / MAP_CSV}")
    return axis_a, axis_b, grid
