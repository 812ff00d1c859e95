"""Results of a fit: the report (printed and fit_report.txt), fit_result.json, the measured and
best simulated curves (fit_curve.csv, fit.png) and the best input (best_inp.dat)."""
import csv
import json
import math
import shutil

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

from post import inpdat  # noqa: E402
from study.fit.curve import DEPTH_UNITS, LOAD_UNITS, read_simulated, simulated_at  # noqa: E402
from study.fit.fitfile import unit  # noqa: E402
from study.fit.objective import case_problem  # noqa: E402

REPORT = "fit_report.txt"
CURVE_CSV = "fit_curve.csv"
CURVE_PNG = "fit.png"
BEST_INPUT = "best_inp.dat"
RESULT_JSON = "fit_result.json"


def _duration(seconds):
    return f"{seconds:.1f} s" if seconds < 120 else f"{seconds:.0f} s ({seconds / 60:.1f} min)"


def _describe(setup, point):
    return ", ".join(f"{n} = {v:.6g} {unit(n)}" for n, v in zip(setup.names, point))


def _correlation_matrix(setup, result):
    names = setup.names
    width = max(len(n) for n in names) + 2
    lines = ["Correlation matrix:", " " * width + "".join(f"{n:>{width}}" for n in names)]
    correlation = result.correlation
    for i, a in enumerate(names):
        if correlation is None:
            cells = [f"{'-':>{width}}"] * len(names)
        else:
            cells = [f"{c:>{width}.4f}" for c in correlation[i]]
        lines.append(f"{a:<{width}}" + "".join(cells))
    return lines


def _best_values(setup, result):
    width = max(len(n) for n in setup.names)
    lines = []
    for name, value, error in zip(setup.names, result.best, result.stderr):
        u = unit(name)
        text = "not determined" if error is None else f"+/- {error:.4g} {u}"
        relative = "" if error is None or value == 0 else f" ({abs(error / value):.2%})"
        lines.append(f"  {name:<{width}} = {value:.6g} {u} {text}{relative}")
        if name in result.profile:
            low, high = result.profile[name]
            lines.append(f"  {'':<{width}}   1σ interval from the profile of the objective "
                         f"(far from quadratic here): {low:.6g} .. {high:.6g} {u}")
    return lines


def _local_ends(setup, result):
    lines = ["Local searches (from the best distinct points of the global stage):"]
    for k, (end, chi) in enumerate(zip(result.ends, result.chis), start=1):
        mark = "  <- best" if end.point == result.best else ""
        lines.append(f"  {k}. from {_describe(setup, end.start)}")
        lines.append(f"     to   {_describe(setup, end.point)}: sum of squares "
                     f"{end.sum_of_squares:.6g}, chi-square {chi:.4g}, {end.iterations} "
                     f"iterations; {end.message}{mark}")
    return lines


def report_text(setup, result, objective, wall):
    curve = setup.curve
    lines = [f"Fit of {setup.path}",
             f"Measured curve: {curve.path} ({len(curve.loading.depth)} loading points, "
             f"{len(curve.unloading.depth)} unloading points, maximum depth "
             f"{curve.h_max / DEPTH_UNITS[curve.depth_unit]:g} {curve.depth_unit}, maximum load "
             f"{curve.p_max / LOAD_UNITS[curve.load_unit]:g} {curve.load_unit})",
             f"Base input: {setup.base_path}; residuals: (simulated - measured load) / measured "
             f"maximum load, weights {setup.weights[0]:g} (loading) and {setup.weights[1]:g} "
             "(unloading)",
             f"Noise of the measured loads: {result.noise.text}",
             f"Global stage: Latin hypercube of {setup.global_points} points over the bounds "
             f"and the start ({result.global_points} cases); central-difference step of the "
             f"local searches: {setup.step:.3g} of each value", "",
             "Best values (standard errors from the noise, scaled by the reduced chi-square "
             "where it exceeds 1):"]
    lines += _best_values(setup, result)
    lines += ["", f"Chi-square: {result.chisqr:.5g} over {setup_points(setup)} points; "
              f"reduced chi-square: {result.redchi:.4g}",
              f"Sum of squared normalised residuals: {result.sum_of_squares:.6g}",
              f"kestriva cases: {len(objective.memo)} in this fit ({objective.new_cases} run "
              f"now, {len(objective.memo) - objective.new_cases} from the case cache, "
              f"{objective.failures} failed) in {objective.batches} batches",
              f"Wall time: {_duration(wall)}", ""]
    lines += _local_ends(setup, result) + [""]
    lines += _correlation_matrix(setup, result) + [""]
    lines += [f"WARNING: {text}" for text in result.warnings] or ["No warnings."]
    return "\n".join(lines) + "\n"


def setup_points(setup):
    return len(setup.curve.loading.depth) + len(setup.curve.unloading.depth)


def _number(value):
    return None if value is None or not math.isfinite(value) else float(value)


def _write_json(setup, result, objective, wall, path):
    """The numbers of the report for programs: best values, standard errors (null when not
    determined), correlation matrix, chi-square, local ends, warnings, case counts and wall
    time."""
    correlation = result.correlation
    if correlation is not None:
        correlation = [[_number(c) for c in row] for row in correlation]
    data = {"parameters": setup.names, "units": {n: unit(n) for n in setup.names},
            "best": dict(zip(setup.names, result.best)),
            "stderr": {n: _number(e) for n, e in zip(setup.names, result.stderr)},
            "profile_interval": {n: list(v) for n, v in result.profile.items()},
            "correlation": correlation, "chi_square": _number(result.chisqr),
            "reduced_chi_square": _number(result.redchi),
            "sum_of_squares": _number(result.sum_of_squares), "noise": result.noise.text,
            "local_ends": [{"start": dict(zip(setup.names, e.start)),
                            "end": dict(zip(setup.names, e.point)),
                            "sum_of_squares": e.sum_of_squares, "chi_square": chi,
                            "iterations": e.iterations, "message": e.message}
                           for e, chi in zip(result.ends, result.chis)],
            "warnings": result.warnings,
            "cases": len(objective.memo), "cases_run_now": objective.new_cases,
            "failed_cases": objective.failures, "wall_time_s": wall,
            "message": result.message}
    path.write_text(json.dumps(data, indent=1) + "\n", encoding="utf-8")


def write_results(setup, result, objective, wall):
    out = setup.out
    text = report_text(setup, result, objective, wall)
    (out / REPORT).write_text(text, encoding="utf-8")
    print(text, end="")
    _write_json(setup, result, objective, wall, out / RESULT_JSON)
    record = objective.record(result.best)
    values = dict(setup.base)
    values.update(zip(setup.names, result.best))
    inpdat.write(values, out / BEST_INPUT)
    if case_problem(record) is not None:
        print(f"The best point's case {record['hash']} failed: no curve written")
        return
    simulated = read_simulated(record["dir"])
    shutil.copy(record["dir"] / "log.txt", out / "best_log.txt")
    _write_curve_csv(setup, result, simulated, out / CURVE_CSV)
    _plot_curves(setup, result, simulated, out / CURVE_PNG)
    print(f"Written in {out}: {REPORT}, {RESULT_JSON}, {CURVE_CSV}, {CURVE_PNG}, {BEST_INPUT}, "
          "best_log.txt, fit_log.txt")


def _branches(setup, result, simulated):
    """Per branch: name, measured branch, simulated loads there, noise of the loads (mN)."""
    curve = setup.curve
    loads = simulated_at(curve, simulated)
    sigma = result.noise.sigma * curve.p_max
    split = len(curve.loading.depth)
    weights = [w if w else 1.0 for w in setup.weights]
    return zip(("loading", "unloading"), (curve.loading, curve.unloading), loads,
               (sigma[:split] / weights[0], sigma[split:] / weights[1]))


def _write_curve_csv(setup, result, simulated, path):
    curve = setup.curve
    h_unit, p_unit = DEPTH_UNITS[curve.depth_unit], LOAD_UNITS[curve.load_unit]
    du, lu = curve.depth_unit, curve.load_unit
    with open(path, "w", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream)
        writer.writerow(["branch", "line", f"depth_{du}", f"measured_load_{lu}",
                         f"simulated_load_{lu}", f"residual_{lu}", f"noise_{lu}"])
        for name, branch, sim, noise in _branches(setup, result, simulated):
            for line, h, p, s, n in zip(branch.lines, branch.depth, branch.load, sim, noise):
                residual = s - p
                writer.writerow([name, line, f"{h / h_unit:.8g}", f"{p / p_unit:.8g}",
                                 "" if not math.isfinite(s) else f"{s / p_unit:.8g}",
                                 "" if not math.isfinite(residual) else
                                 f"{residual / p_unit:.6g}", f"{n / p_unit:.4g}"])


def _plot_curves(setup, result, simulated, path):
    curve = setup.curve
    h_unit, p_unit = DEPTH_UNITS[curve.depth_unit], LOAD_UNITS[curve.load_unit]
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(8.0, 7.0), dpi=110, sharex=True,
                                         gridspec_kw={"height_ratios": [3, 1]})
    for (name, branch, sim, noise), sim_branch, colour in zip(
            _branches(setup, result, simulated), (simulated.loading, simulated.unloading),
            ("tab:blue", "tab:red")):
        if branch.depth.size:
            top.plot(branch.depth / h_unit, branch.load / p_unit, "o", color=colour,
                     markersize=4, label=f"measured, {name}")
            bottom.plot(branch.depth / h_unit, (sim - branch.load) / p_unit, "o-",
                        color=colour, markersize=3, linewidth=0.8, label=name)
            bottom.fill_between(branch.depth / h_unit, -noise / p_unit, noise / p_unit,
                                color=colour, alpha=0.12, linewidth=0,
                                label=f"±1σ noise, {name}")
        if sim_branch.depth.size:
            top.plot(sim_branch.depth / h_unit, sim_branch.load / p_unit, "-", color=colour,
                     linewidth=1.2, label=f"best simulation, {name}")
    top.set_ylabel(f"Load P ({curve.load_unit})")
    top.set_title(f"Fit: {_describe(setup, result.best)}\n{setup.held}", fontsize=10)
    top.grid(True, linewidth=0.4, alpha=0.6)
    top.legend(loc="best")
    bottom.axhline(0.0, color="black", linewidth=0.6)
    bottom.set_xlabel(f"Depth h ({curve.depth_unit})")
    bottom.set_ylabel(f"Residual ({curve.load_unit})")
    bottom.grid(True, linewidth=0.4, alpha=0.6)
    bottom.legend(loc="best", fontsize=7, ncol=2)
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)
