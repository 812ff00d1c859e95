"""Results of a fit: the report (printed and fit_report.txt), fit_result.json, the measured and
best simulated curves (fit_curve.csv, fit.png) and the best input (best_inp.dat)."""
import csv
import json
import math
import shutil

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)

from post import inpdat, material_terms  # noqa: E402
import numpy as np  # noqa: E402

from study.fit import answer_checks, ties  # noqa: E402
from study.fit.curve import load_differences  # noqa: E402
from study.fit.fitfile import H0, unit  # noqa: E402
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
            lines.append(f"  {'':<{width}}   1σ interval from the profile of the chi-square "
                         f"(the other values re-minimised): {low:.6g} .. {high:.6g} {u}")
        for held, errors in result.held.items():
            k = setup.names.index(name)
            lines.append(f"  {'':<{width}}   of the error, from the {held} held in the fit: "
                         f"{errors[k]:.3g} {u}")
    return lines


def tied_values(setup, result):
    """The tied values at the best point with their standard errors from the covariance of
    the free values (the gradient of the expression by central differences): name ->
    (expression, value, error or None)."""
    free = dict(zip(setup.names, result.best))
    out = {}
    for name, (text, tree) in setup.ties.items():
        value = ties.evaluate(tree, free)
        error = None
        if result.covar is not None:
            gradient = []
            try:
                for j, n in enumerate(setup.names):
                    h = 1e-6 * max(abs(free[n]), 1.0)
                    up, down = dict(free, **{n: free[n] + h}), dict(free, **{n: free[n] - h})
                    gradient.append((ties.evaluate(tree, up) - ties.evaluate(tree, down))
                                    / (2 * h))
            except ties.TieError:
                gradient = None     # no real value beside the best point: no error
            if gradient is not None:
                gradient = np.array(gradient)
                error = float(np.sqrt(max(gradient @ result.covar @ gradient, 0.0)))
        out[name] = (text, value, error)
    return out


def _tied_lines(setup, result):
    lines = []
    for name, (text, value, error) in tied_values(setup, result).items():
        spread = "" if error is None else f" +/- {error:.4g} {unit(name)}"
        lines.append(f"  {name} = {text} = {value:.6g} {unit(name)}{spread} (tied)")
    return lines


def _curve_lines(setup):
    """What the fit took from the measured record: columns, branches and their bins, holds,
    drift and depth offset."""
    curve = setup.curve
    reduced = curve.reduced
    lines = [f"Measured curve: {curve.path} ({curve.columns}; {len(curve.depth)} measured "
             f"points, {curve.cycles} load-unload cycle{'s' if curve.cycles > 1 else ''}, "
             f"maximum depth {curve.h_max * 1000.0:.4g} nm, maximum load {curve.p_max:.4g} mN)"]
    for branch in curve.branches:
        lines.append(f"  {branch.name:<12} {int(branch.counts.sum()):6d} measured points -> "
                     f"{len(branch.depth):3d} points on the depth grid "
                     f"({int(branch.counts.min())} .. {int(branch.counts.max())} measured "
                     "points each)")
    for part, level, duration, change in reduced.holds:
        lasting = "" if duration is None else f" for {duration:.4g} s"
        lines.append(f"  hold of cycle {part.cycle} at {level:.4g} mN{lasting}: depth change "
                     f"{change:+.4g} nm ({part.points} points, left out of the residuals)")
    for branch in curve.branches:
        if branch.creep:
            lines.append(f"  {branch.name}: the depth gained over the holds before it "
                         f"({branch.creep * 1000.0:.4g} nm) taken off its depths")
    dropped = left_out(setup)
    if dropped:
        lines.append(f"  left out of the branches: {sum(dropped.values())} points ("
                     + ", ".join(f"{reason} {count}" for reason, count in dropped.items())
                     + ")")
    drift = reduced.drift
    lines.append(f"  drift: {drift.rate:.4g}" + (f" +/- {drift.error:.2g}" if drift.error else "")
                 + f" nm/s ({drift.source})"
                 + (", removed with the time column" if drift.rate else ""))
    lines.append(f"  depth offset: {reduced.offset:g} nm subtracted" +
                 ("; h0 fitted (below), subtracted as well" if H0 in setup.names else ""))
    return lines


def left_out(setup):
    """Measured points that no branch holds, by reason."""
    reduced = setup.curve.reduced
    counts = getattr(reduced, "left_out", None)
    if counts is not None:
        return dict(counts)
    in_holds = sum(part.points for part in reduced.parts if part.kind == "hold")
    other = len(setup.curve.depth) - in_holds - sum(int(b.counts.sum())
                                                     for b in setup.curve.branches)
    return {reason: count for reason, count in (("hold", in_holds), ("other", other)) if count}


def _local_ends(setup, result):
    lines = ["Local searches (from the best distinct points of the global stage):"]
    for k, (end, chi) in enumerate(zip(result.ends, result.chis), start=1):
        mark = "  <- best" if end.point == result.best else ""
        lines.append(f"  {k}. from {_describe(setup, end.start)}")
        lines.append(f"     to   {_describe(setup, end.point)}: chi-square {chi:.6g}, "
                     f"{end.iterations} iterations; {end.message}{mark}")
    return lines


def report_text(setup, result, objective, wall):
    lines = [f"Fit of {setup.path}"] + _curve_lines(setup) + [
             f"Base input: {setup.base_path}; kestriva: {setup.formulation} formulation, "
             f"run on the record's {setup.control}-controlled program "
             f"({_program_text(setup)})",
             "Residuals: (simulated - measured load) at each bin over the noise of the bin, "
             f"weights {setup.weights[0]:g} (loading) and {setup.weights[1]:g} (unloading); "
             "their sum of squares is the chi-square that is minimised",
             f"Noise of the measured loads: {result.noise.text}",
             f"Global stage: Latin hypercube of {setup.global_points} points over the bounds "
             f"and the start ({result.global_points} cases); central-difference step of the "
             f"local searches: {setup.step:.3g} of each value", "",
             "Best values (standard errors from the noise, scaled by the reduced chi-square "
             "where it exceeds 1):"]
    lines += _best_values(setup, result) + _tied_lines(setup, result)
    lines += ["", f"Chi-square: {result.chisqr:.5g} over {setup_points(setup)} points; "
              f"reduced chi-square: {result.redchi:.4g}",
              f"kestriva cases: {objective.cases} in this fit ({objective.new_cases} run "
              f"now, {objective.cases - objective.new_cases} from the case cache, "
              f"{objective.failures} failed) in {objective.batches} batches",
              f"Wall time: {_duration(wall)}", ""]
    lines += _local_ends(setup, result) + [""]
    lines += _correlation_matrix(setup, result) + [""]
    if result.checks is not None:
        lines += answer_checks.report_lines(setup, result.checks) + [""]
    lines += [f"WARNING: {text}" for text in result.warnings] or ["No warnings."]
    return "\n".join(lines) + "\n"


def _program_text(setup):
    return "; ".join(stage.line() for stage in setup.stages)


def setup_points(setup):
    return setup.curve.points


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
            "tied": {n: {"expression": text, "value": value, "stderr": _number(error)}
                     for n, (text, value, error) in tied_values(setup, result).items()},
            "drift_nm_per_s": setup.curve.reduced.drift.rate,
            "drift_stderr_nm_per_s": setup.curve.reduced.drift.error,
            "drift_source": setup.curve.reduced.drift.source,
            "fixed_offset_nm": setup.curve.reduced.offset,
            "holds": [{"cycle": part.cycle, "load_mN": level, "duration_s": duration,
                       "depth_change_nm": change, "points": part.points}
                      for part, level, duration, change in setup.curve.reduced.holds],
            "profile_interval": {n: list(v) for n, v in result.profile.items()},
            "left_out_points": left_out(setup),
            "correlation": correlation, "chi_square": _number(result.chisqr),
            "reduced_chi_square": _number(result.redchi),
            "noise": result.noise.text, "formulation": setup.formulation,
            "control": setup.control,
            "program": [stage.line() for stage in setup.stages],
            "local_ends": [{"start": dict(zip(setup.names, e.start)),
                            "end": dict(zip(setup.names, e.point)),
                            "chi_square": chi, "iterations": e.iterations,
                            "message": e.message, "stopped": e.stopped}
                           for e, chi in zip(result.ends, result.chis)],
            "warnings": result.warnings,
            "checks": None if result.checks is None else answer_checks.as_json(setup,
                                                                                result.checks),
            "held_errors": {name: dict(zip(setup.names, map(float, errors)))
                            for name, errors in result.held.items()},
            "cases": objective.cases, "cases_run_now": objective.new_cases,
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
    inpdat.write(material_terms.apply(setup.base, setup.case_changes(result.best)),
                 out / BEST_INPUT)
    if case_problem(record) is not None:
        print(f"The best point's case {record['hash']} failed: no curve written")
        return
    simulated = objective.simulated(result.best)
    shutil.copy(record["dir"] / "log.txt", out / "best_log.txt")
    _write_curve_csv(setup, result, simulated, out / CURVE_CSV)
    _plot_curves(setup, result, simulated, out / CURVE_PNG)
    extra = [name for name in (answer_checks.POSTERIOR_PNG, answer_checks.ALTERNATIVES_PNG)
             if (out / name).exists()]
    print(f"Written in {out}: {REPORT}, {RESULT_JSON}, {CURVE_CSV}, {CURVE_PNG}, "
          + "".join(f"{name}, " for name in extra) + f"{BEST_INPUT}, best_log.txt, fit_log.txt")


def simulated_curve(setup, objective, point):
    """Depths (nm) of the measured bins and the simulated loads there (mN) as the residuals of
    the point take them (NaN loads for a case that failed)."""
    curve = setup.curve
    depth = np.concatenate([b.depth for b in curve.branches]) * 1000.0
    measured = np.concatenate([b.load for b in curve.branches])
    simulated = objective.simulated(point)
    if simulated is None:
        return depth, np.full(len(depth), np.nan)
    difference, _ = load_differences(curve, simulated, setup.h0(point), setup.control)
    return depth, measured + difference


def _branches(setup, result, simulated):
    """Per branch: measured branch, simulated loads at its bins as the residuals take them,
    noise of the bin loads (mN)."""
    curve = setup.curve
    difference, _ = load_differences(curve, simulated, setup.h0(result.best), setup.control)
    noise = result.noise.load
    out, at = [], 0
    for branch in curve.branches:
        part = slice(at, at + len(branch.depth))
        out.append((branch, branch.load + difference[part], noise[part]))
        at += len(branch.depth)
    return out


def _write_curve_csv(setup, result, simulated, path):
    """The points of the residuals: depths with the drift and every offset (fixed and fitted)
    taken off, loads as measured (bin means) and simulated, the noise of each."""
    h0 = setup.h0(result.best) / 1000.0
    with open(path, "w", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream)
        writer.writerow(["branch", "points", "depth_nm", "measured_load_mN",
                         "simulated_load_mN", "residual_mN", "noise_mN"])
        for branch, sim, noise in _branches(setup, result, simulated):
            for count, h, p, s, n in zip(branch.counts, branch.depth - h0, branch.load, sim,
                                         noise):
                residual = s - p
                writer.writerow([branch.name, int(count), f"{h * 1000.0:.8g}", f"{p:.8g}",
                                 "" if not math.isfinite(s) else f"{s:.8g}",
                                 "" if not math.isfinite(residual) else f"{residual:.6g}",
                                 f"{n:.4g}"])


_COLOURS = ("tab:blue", "tab:red", "tab:green", "tab:purple", "tab:orange", "tab:brown")


def _plot_curves(setup, result, simulated, path):
    """Every measured point (holds too), the binned points of the residuals, the best
    simulation at their depths, and the residuals with their noise band."""
    curve = setup.curve
    h0 = setup.h0(result.best) / 1000.0
    figure, (top, bottom) = plt.subplots(2, 1, figsize=(8.0, 7.0), dpi=110, sharex=True,
                                         gridspec_kw={"height_ratios": [3, 1]})
    top.plot((curve.depth - h0) * 1000.0, curve.load, ".", color="0.6", markersize=1.5,
             label=f"measured, every point ({len(curve.depth)})", zorder=1)
    depth = np.concatenate([b.depth for b in simulated]) * 1000.0
    load = np.concatenate([b.load for b in simulated])
    top.plot(depth, load, "-", color="black", linewidth=0.9, zorder=2,
             label=f"best simulation, kestriva's steps ({len(depth) - len(simulated)})")
    for k, (branch, sim, noise) in enumerate(_branches(setup, result, simulated)):
        colour = _COLOURS[k % len(_COLOURS)]
        depth = (branch.depth - h0) * 1000.0
        top.plot(depth, branch.load, "o", color=colour, markersize=3.5, zorder=3,
                 label=f"measured, {branch.name} (bin means)")
        # The simulation as the residuals take it, at the bins.
        top.plot(depth, sim, "x", color="black", markersize=4, zorder=4,
                 label="best simulation at the bins" if k == 0 else None)
        bottom.plot(depth, sim - branch.load, "o-", color=colour, markersize=3,
                    linewidth=0.8, label=branch.name)
        bottom.fill_between(depth, -noise, noise, color=colour, alpha=0.12, linewidth=0,
                            label=f"±1σ noise, {branch.name}")
    top.set_ylabel("Load P (mN)")
    top.set_title(f"Fit: {_describe(setup, result.best)}\n{setup.held}", fontsize=10)
    top.grid(True, linewidth=0.4, alpha=0.6)
    top.legend(loc="best", fontsize=8)
    bottom.axhline(0.0, color="black", linewidth=0.6)
    bottom.set_xlabel("Depth h (nm)" + (" (fitted offset h0 taken off)" if h0 else "")
                      + (", creep of the holds taken off" if any(b.creep for b in
                                                                  curve.branches) else ""))
    bottom.set_ylabel("Residual (mN)")
    bottom.grid(True, linewidth=0.4, alpha=0.6)
    bottom.legend(loc="best", fontsize=7, ncol=2)
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)
