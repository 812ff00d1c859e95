"""The results of a study: DIR/results.csv and the plots in DIR/plots/.

One row per case: the case hash, every varied parameter, status, message, run time and the
outputs.  A study of one varied parameter gets a plot per output against it; a grid of two
varied parameters gets a filled contour map per output.  For the drawing process, the map of
the drawing stress res1 over die half-angle and reduction marks the half-angle of the lowest
drawing stress for each reduction (the optimum die-angle curve), also written as
DIR/optimum_angle.csv.
"""
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

from post import material_terms  # noqa: E402

RESULTS_FILE = "results.csv"
PLOTS = "plots"
OPTIMUM_FILE = "optimum_angle.csv"
FIXED = ("hash", "status", "exit_code", "message", "run_time")

# Labels with units of parameters and outputs; an output named NAME.N is stage N of NAME.
_LABELS = {
    "hLayer1": "first sublayer thickness hLayer1 (mm)",
    "hLayer2": "second sublayer thickness hLayer2 (mm)",
    "Width": "specimen width (mm)", "alpha": "cone half-angle (deg)",
    "sig1": "yield stress sig1 (MPa)", "sig2": "hardening stress sig2 (MPa)",
    "eps1": "yield strain eps1 (-)", "eps2": "hardening strain eps2 (-)",
    "nu": "Poisson's ratio nu (-)", "dLoad": "depth change (mm)",
    "P_max_mN": "largest load (mN)", "h_max_um": "largest depth (um)",
    "A_um2": "contact area (um^2)", "H_GPa": "hardness H (GPa)",
    "E_r_GPa": "reduced modulus E_r (GPa)", "unsettled": "unsettled steps (-)",
    "alpha_deg": "die half-angle (deg)", "reduction": "reduction of area (%)",
    "fric": "friction factor (-)", "speed": "drawing speed (m/s)",
    "r0": "entry radius (mm)", "r1": "exit radius (mm)", "c1": "flow stress c1 (MPa)",
    "res1": "drawing stress res1 (MPa)", "res2": "drawing force res2 (N)",
    "iterations": "iterations (-)", "exit_strain_min": "smallest exit strain (-)",
    "exit_strain_max": "largest exit strain (-)", "strain_max": "largest strain (-)",
    "exit_temp_min": "lowest exit temperature (C)",
    "exit_temp_max": "highest exit temperature (C)", "temp_max": "largest temperature (C)",
    "run_time": "run time (s)",
}


_LABELS.update(material_terms.LABELS)


def label(name):
    """Axis label with unit of a parameter or output name."""
    head, _, stage = name.partition(".")
    if head.startswith("material") and stage:
        return f"material {head[8:]}: {_LABELS.get(stage, stage)}"
    text = _LABELS.get(head, name)
    return f"{text}, stage {stage}" if stage.isdigit() else text


def table(names, cases, records, materials=None):
    """The results table of the cases (dicts of the varied values) and their records;
    materials: per case, the material columns (E, yield and Et of both materials) placed
    after the varied values."""
    rows = []
    for k, (values, record) in enumerate(zip(cases, records)):
        row = {"hash": record["hash"]}
        row.update({name: values[name] for name in names})
        row.update(materials[k] if materials else {})
        row.update({key: record[key] for key in FIXED[1:]})
        row.update(record["outputs"])
        rows.append(row)
    frame = pd.DataFrame(rows)
    columns = ["hash"] + list(names) + list(materials[0] if materials else ()) \
        + list(FIXED[1:])
    outputs = [c for c in frame.columns if c not in columns]
    for column in outputs + ["exit_code"]:
        # Counts and flags stay whole numbers and flags where a failed case has none.
        kinds = {type(row[column]) for row in rows if row.get(column) is not None}
        if kinds == {bool}:
            frame[column] = frame[column].astype("boolean")
        elif kinds == {int}:
            frame[column] = frame[column].astype("Int64")
    return frame[columns + outputs]


def output_columns(frame, names):
    """The numeric output columns of a results table (booleans left out of plots)."""
    out = []
    for column in frame.columns:
        if column in FIXED or column in names or column in material_terms.COLUMNS:
            continue
        series = frame[column]
        if pd.api.types.is_bool_dtype(series) or not pd.api.types.is_numeric_dtype(series):
            continue
        if series.notna().any():
            out.append(column)
    return out


def write(study_dir, names, cases, records, grid=True, program=None, materials=None):
    """Writes results.csv and the plots; returns the results table, the files written and
    the optimum die-angle table (None unless drawn)."""
    study_dir = pathlib.Path(study_dir)
    frame = table(names, cases, records, materials)
    frame.to_csv(study_dir / RESULTS_FILE, index=False)
    files = [study_dir / RESULTS_FILE]
    optimum = None
    ok = frame[frame["status"] == "ok"]
    folder = study_dir / PLOTS
    if len(names) == 1 and len(ok):
        folder.mkdir(exist_ok=True)
        for column in output_columns(ok, names):
            files.append(_line_plot(folder, ok, names[0], column))
    elif len(names) == 2 and grid and len(ok):
        folder.mkdir(exist_ok=True)
        x, y = names
        if program == "drawing" and set(names) == {"alpha_deg", "reduction"}:
            x, y = "alpha_deg", "reduction"
            optimum = optimum_angles(ok)
            optimum.to_csv(study_dir / OPTIMUM_FILE, index=False)
            files.append(study_dir / OPTIMUM_FILE)
        for column in output_columns(ok, names):
            path = _contour_map(folder, frame, x, y, column,
                                optimum if column == "res1" else None)
            if path is not None:
                files.append(path)
    return frame, files, optimum


def optimum_angles(ok):
    """Per reduction, the die half-angle of the lowest drawing stress res1 among the cases that
    ran."""
    rows = []
    for reduction, group in ok.groupby("reduction"):
        best = group.loc[group["res1"].idxmin()]
        rows.append({"reduction": reduction, "alpha_deg": best["alpha_deg"],
                     "res1": best["res1"]})
    return pd.DataFrame(rows, columns=["reduction", "alpha_deg", "res1"])


def _file_name(column):
    return column.replace(".", "_") + ".png"


def _line_plot(folder, ok, name, column):
    data = ok.sort_values(name)
    fig, ax = plt.subplots(figsize=(6, 4))
    ax.plot(data[name], data[column], "o-")
    ax.set_xlabel(label(name))
    ax.set_ylabel(label(column))
    ax.grid(True, alpha=0.3)
    fig.tight_layout()
    path = folder / _file_name(column)
    fig.savefig(path, dpi=120)
    plt.close(fig)
    return path


def _contour_map(folder, frame, x, y, column, optimum=None):
    ok = frame[frame["status"] == "ok"]
    grid = ok.pivot_table(index=y, columns=x, values=column, aggfunc="first")
    grid = grid.reindex(index=sorted(frame[y].unique()), columns=sorted(frame[x].unique()))
    if grid.shape[0] < 2 or grid.shape[1] < 2:
        return None
    values = np.ma.masked_invalid(grid.to_numpy(dtype=float))
    if values.count() == 0:
        return None
    fig, ax = plt.subplots(figsize=(7, 5))
    xs, ys = grid.columns.to_numpy(dtype=float), grid.index.to_numpy(dtype=float)
    filled = ax.contourf(xs, ys, values, levels=14, cmap="viridis")
    fig.colorbar(filled, ax=ax, label=label(column))
    failed = frame[frame["status"] != "ok"]
    ax.plot(ok[x], ok[y], "k.", ms=3, label="cases", clip_on=False)
    if len(failed):
        ax.plot(failed[x], failed[y], "rx", label="failed cases", clip_on=False)
    if optimum is not None and len(optimum):
        ax.plot(optimum["alpha_deg"], optimum["reduction"], "w-o", lw=2, ms=5,
                label="lowest drawing stress per reduction", clip_on=False)
    ax.set_xlabel(label(x))
    ax.set_ylabel(label(y))
    ax.legend(loc="best", fontsize=8)
    fig.tight_layout()
    path = folder / ("map_" + _file_name(column))
    fig.savefig(path, dpi=120)
    plt.close(fig)
    return path


def summary(frame):
    """One line: cases, finished, failed."""
    failed = int((frame["status"] != "ok").sum())
    return f"{len(frame)} cases: {len(frame) - failed} ok, {failed} failed"

