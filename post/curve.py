"""The load-depth curve of an indentation run as "curve.csv" and "curve.png".

The log gives the load and the mean contact stress with the sign of the contact stress
(negative while the indenter presses).  The curve reports them as the indenter load and the mean
contact pressure, positive while the indenter presses, as indentation curves are drawn.
"""
import csv

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)
import numpy as np  # noqa: E402

from post.kestriva_files import LOADING, UNLOADING, depth_um, load_mN  # noqa: E402,F401

# "unsettled" is 1 on a row whose step stopped at the iteration limit of the secant iteration
# without settling (marked in "log.txt"), else 0.
CSV_COLUMNS = ("log_line", "stage", "step", "branch", "depth_um", "depth_mm", "load_mN",
               "contact_area_mm2", "mean_contact_pressure_MPa", "mean_equivalent_stress_MPa",
               "mean_equivalent_strain", "unsettled")


def _number(value):
    # Ten significant digits keep every digit of the log's six-digit fields after unit changes.
    return f"{value:.10g}"


def csv_row(row):
    d_h, p, ssr, f, si, ei = row.values
    numbers = (d_h * 1000.0, d_h, -p, f, -ssr, si, ei)
    return ([row.line, row.stage or "", row.step or "", row.kind] + [_number(v) for v in numbers]
            + [int(row.unsettled)])


def write_csv(path, rows):
    with open(path, "w", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream)
        writer.writerow(CSV_COLUMNS)
        for row in rows:
            writer.writerow(csv_row(row))


def branch_points(stage):
    """Depth (um) and load (mN) of a stage's branch; an unloading branch starts at its peak and
    the first stage of a run at the unloaded surface."""
    points = [row.values for row in stage.rows]
    if stage.loading and stage.number == 1:
        points.insert(0, (0.0,) * 6)
    if not stage.loading and stage.peak is not None:
        points.insert(0, stage.peak)
    return (np.array([depth_um(v) for v in points]), np.array([load_mN(v) for v in points]))


_FIT_COLOURS = ("black", "tab:green", "tab:purple", "tab:brown", "tab:olive")


def plot_curve(path, stages, fits, title):
    """Loading branches, unloading branches, the fitted unloading power laws, and a cross on
    every step that did not settle."""
    figure, axes = plt.subplots(figsize=(8.0, 5.5), dpi=120)
    labelled = set()
    for stage in stages:
        h, p = branch_points(stage)
        if h.size == 0:
            continue
        kind = LOADING if stage.loading else UNLOADING
        style = dict(color="tab:blue", marker="o") if stage.loading else \
            dict(color="tab:red", marker="s")
        axes.plot(h, p, markersize=3, linewidth=1.2,
                  label=None if kind in labelled else f"{kind} steps", **style)
        labelled.add(kind)
    unsettled = [row.values for stage in stages for row in stage.rows if row.unsettled]
    if unsettled:
        axes.plot([depth_um(v) for v in unsettled], [load_mN(v) for v in unsettled],
                  linestyle="none", marker="x", markersize=9, markeredgewidth=1.8,
                  color="black", zorder=4, label="unsettled step (iteration limit reached)")
        labelled.add("unsettled")
    for k, (number, result) in enumerate(sorted(fits.items())):
        h = np.linspace(result.h_low, result.h_max, 100)
        axes.plot(h, result.law.load(h), linestyle="--", linewidth=1.2, zorder=3,
                  color=_FIT_COLOURS[k % len(_FIT_COLOURS)],
                  label=f"fit of stage {number}: H = {result.H:.3g} GPa, "
                        f"E_r = {result.E_r:.3g} GPa")
        labelled.add("fit")
    axes.set_xlabel("Depth h (µm)")
    axes.set_ylabel("Indenter load P (mN)")
    axes.set_title(title)
    axes.grid(True, linewidth=0.4, alpha=0.6)
    if labelled:
        axes.legend(loc="best")
    figure.tight_layout()
    figure.savefig(path)
    plt.close(figure)
