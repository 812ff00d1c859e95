"""Post-processing of an indentation run directory: curve, Oliver-Pharr analysis, plot and
ParaView files.  Whatever can be produced is produced; every problem of the run's files is
printed as a note naming the file."""
import csv
import glob
import math
import os
import re
from dataclasses import dataclass, field

from post import curve, vtu
from post.kestriva_files import (END_OF_UNLOADING, LOADING, UNLOADING, RunFileError,
                                 classify_by_depth, classify_rows, read_gr2d, read_inp, read_log,
                                 read_visual, visual_name)
from post.oliver_pharr import EPSILON_CONE, FIT_HIGH, FIT_LOW, FitError, analyse_stage

OP_COLUMNS = ("stage", "status", "points", "h_max_um", "P_max_mN", "B_mN_per_um_m", "m",
              "h_f_um", "S_mN_per_um", "h_c_um", "A_um2", "H_GPa", "E_r_GPa", "H_se_GPa",
              "E_r_se_GPa")
PARAVIEW = "paraview"


@dataclass
class Outcome:
    files: list = field(default_factory=list)     # files written, relative to the output folder
    notes: list = field(default_factory=list)     # problems met, one sentence each
    rows: list = field(default_factory=list)      # result lines of the log
    stages: list = field(default_factory=list)
    fits: dict = field(default_factory=dict)      # stage number -> OliverPharr
    refused: dict = field(default_factory=dict)   # stage number -> reason


def process_run(run_dir, out_dir=None, alpha_deg=None, echo=print):
    out_dir = out_dir or run_dir
    os.makedirs(out_dir, exist_ok=True)
    outcome = Outcome()
    run = _read_or_note(lambda: read_inp(os.path.join(run_dir, "inp.dat")), outcome.notes)
    if alpha_deg is None and run is not None:
        alpha_deg = run.alpha_deg
    _curve(run_dir, out_dir, run, outcome)
    _oliver_pharr(out_dir, alpha_deg, outcome, run.width_mm if run is not None else math.inf)
    if outcome.rows:
        curve.plot_curve(os.path.join(out_dir, "curve.png"), outcome.stages, outcome.fits,
                         f"Load-depth curve of {os.path.basename(os.path.abspath(run_dir))}")
        outcome.files.append("curve.png")
    _paraview(run_dir, out_dir, run, outcome)
    _report(echo, run_dir, out_dir, alpha_deg, outcome)
    return outcome


def _read_or_note(reader, notes):
    try:
        return reader()
    except RunFileError as error:
        notes.append(str(error))
        return None


def _curve(run_dir, out_dir, run, outcome):
    rows = _read_or_note(lambda: read_log(os.path.join(run_dir, "log.txt"), outcome.notes),
                         outcome.notes)
    if not rows:
        if rows is not None:
            outcome.notes.append('"log.txt" holds no result line')
        return
    outcome.rows = rows
    if run is not None:
        outcome.stages = classify_rows(rows, run, outcome.notes)
    else:
        outcome.stages = classify_by_depth(rows, outcome.notes)
    curve.write_csv(os.path.join(out_dir, "curve.csv"), rows)
    outcome.files.append("curve.csv")
    unsettled = [row.line for row in rows if row.unsettled and row.kind != END_OF_UNLOADING]
    if unsettled:
        outcome.notes.append(f'{len(unsettled)} step(s) of "log.txt" did not settle within the '
                             "iteration limit (lines " + ", ".join(map(str, unsettled)) +
                             '); they are marked in curve.csv (column "unsettled") and the plot')


def _oliver_pharr(out_dir, alpha_deg, outcome, width_mm=math.inf):
    unloading = [s for s in outcome.stages if not s.loading]
    if not unloading:
        if outcome.rows:
            outcome.notes.append("the log has no unloading stage: no Oliver-Pharr analysis")
        return
    if alpha_deg is None:
        outcome.notes.append('the cone angle is unknown (no usable "inp.dat"; give --alpha): '
                             "no Oliver-Pharr analysis")
        return
    for stage in unloading:
        try:
            outcome.fits[stage.number] = analyse_stage(stage, math.radians(alpha_deg), width_mm)
        except FitError as error:
            outcome.refused[stage.number] = str(error)
    path = os.path.join(out_dir, "oliver_pharr.csv")
    with open(path, "w", newline="", encoding="utf-8") as stream:
        writer = csv.writer(stream)
        writer.writerow(OP_COLUMNS)
        for stage in unloading:
            writer.writerow(_op_row(stage.number, outcome))
    outcome.files.append("oliver_pharr.csv")


def _op_row(number, outcome):
    if number in outcome.refused:
        return [number, "not fitted: " + outcome.refused[number]] + [""] * (len(OP_COLUMNS) - 2)
    r = outcome.fits[number]
    values = (r.h_max, r.p_max, r.law.B, r.law.m, r.law.h_f, r.S, r.h_c, r.A, r.H, r.E_r, r.H_se,
              r.E_r_se)
    return [number, "fitted", r.n_points] + [f"{v:.10g}" for v in values]


def _paraview(run_dir, out_dir, run, outcome):
    folder = os.path.join(out_dir, PARAVIEW)
    grid = _read_or_note(lambda: read_gr2d(os.path.join(run_dir, "gr2d.txt")), outcome.notes)
    if grid is not None:
        _write_vtu(folder, "grid.vtu", vtu.grid_mesh(grid), outcome)
    datasets = []
    for stage in _visual_stages(run_dir, run):
        datasets += _stage_files(run_dir, folder, stage, grid, outcome)
    if datasets:
        vtu.write_pvd(os.path.join(folder, "stages.pvd"), datasets)
        outcome.files.append(f"{PARAVIEW}/stages.pvd")


def _stage_files(run_dir, folder, stage, grid, outcome):
    """The result file of a stage as visual_N.vtu and indenter_N.vtu; their .pvd entries."""
    name = visual_name(stage)
    path = os.path.join(run_dir, name)
    if not os.path.isfile(path):
        outcome.notes.append(f'"{name}" is missing: stage {stage} has no ParaView file')
        return []
    visual = _read_or_note(lambda: read_visual(path, outcome.notes), outcome.notes)
    if visual is None:
        return []
    if visual.triangles.size and visual.triangles.min() < 1:
        # Node numbers above 9999 overflow the triangle lines; the grid gives the same split.
        if grid is None or 2 * len(grid.corners) != len(visual.triangles):
            outcome.notes.append(f'"{name}": the triangles cannot be rebuilt without '
                                 '"gr2d.txt"; no ParaView file')
            return []
        visual.triangles = vtu.split_quads(grid.corners)
    stem = os.path.splitext(name)[0]
    _write_vtu(folder, stem + ".vtu", vtu.visual_mesh(visual), outcome)
    datasets = [(stage, 0, stem + ".vtu")]
    if len(visual.indenter) == 3:
        indenter = "indenter" + stem[len("visual"):] + ".vtu"
        _write_vtu(folder, indenter, vtu.indenter_mesh(visual), outcome)
        datasets.append((stage, 1, indenter))
    return datasets


def _write_vtu(folder, name, mesh, outcome):
    os.makedirs(folder, exist_ok=True)
    vtu.write_vtu(os.path.join(folder, name), mesh)
    outcome.files.append(f"{PARAVIEW}/{name}")


def _visual_stages(run_dir, run):
    """The stages whose result files belong to the run: every stage of "inp.dat", or else the
    numbers of the result files present."""
    if run is not None:
        return list(range(1, len(run.d_load) + 1))
    numbers = []
    for path in glob.glob(os.path.join(run_dir, "visual_*.tmp")):
        match = re.fullmatch(r"visual_(\d+)\.tmp", os.path.basename(path))
        if match:
            numbers.append(int(match.group(1)))
    return sorted(numbers)


def _report(echo, run_dir, out_dir, alpha_deg, outcome):
    echo(f"Indentation run {run_dir}")
    if outcome.rows:
        counts = {kind: sum(r.kind == kind for r in outcome.rows)
                  for kind in (LOADING, UNLOADING, END_OF_UNLOADING)}
        echo(f"Curve: {len(outcome.rows)} result lines of log.txt ({counts[LOADING]} loading, "
             f"{counts[UNLOADING]} unloading, {counts[END_OF_UNLOADING]} end of unloading)")
    if outcome.fits or outcome.refused:
        echo(f"Oliver-Pharr analysis (cone half-angle {alpha_deg:g} deg, epsilon "
             f"{EPSILON_CONE:g}, fit between {FIT_LOW:.0%} and {FIT_HIGH:.0%} of P_max):")
        echo(" stage points   h_max/um   P_max/mN          m     h_f/um  S/(mN/um)     h_c/um"
             "      A/um2      H/GPa    E_r/GPa  se(H)/GPa se(Er)/GPa")
        for number in sorted(set(outcome.fits) | set(outcome.refused)):
            echo(_table_line(number, outcome))
        for number, r in sorted(outcome.fits.items()):
            echo(f"Stage {number}: hardness H = {r.H:.4g} ± {r.H_se:.2g} GPa, reduced modulus "
                 f"E_r = {r.E_r:.4g} ± {r.E_r_se:.2g} GPa (± one standard error of the fit)")
    echo(f"Written in {out_dir}:" if outcome.files else "Nothing written.")
    for name, meaning in _FILE_MEANINGS:
        if name in outcome.files:
            echo(f"  {name:<20} {meaning}")
    stages = [f for f in outcome.files if f.startswith(f"{PARAVIEW}/visual")]
    if stages:
        echo(f"  {PARAVIEW + '/stages.pvd':<20} ParaView collection of the {len(stages)} stage "
             "results (visual_N.vtu) and indenters (indenter_N.vtu)")
    for note in outcome.notes:
        echo(f"Note: {note}")


_FILE_MEANINGS = (
    ("curve.csv", "load-depth curve, one row per result line of log.txt"),
    ("curve.png", "plot of the load-depth curve"),
    ("oliver_pharr.csv", "hardness and reduced modulus of every unloading stage"),
    (f"{PARAVIEW}/grid.vtu", "ParaView file of the grid in um (boundary code, material)"),
)


def _table_line(number, outcome):
    if number in outcome.refused:
        return f" {number:5d}  not fitted: {outcome.refused[number]}"
    r = outcome.fits[number]
    numbers = (r.h_max, r.p_max, r.law.m, r.law.h_f, r.S, r.h_c, r.A, r.H, r.E_r, r.H_se,
               r.E_r_se)
    return f" {number:5d} {r.n_points:6d} " + " ".join(f"{v:10.4g}" for v in numbers)
