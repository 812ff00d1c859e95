"""A drawing pass schedule run pass by pass, one PLOVAR call per pass in a directory of its own
(pass_1, pass_2, ...), the state of each pass carried into the next (drawing.carry), and the
table of the passes: drawing stress and force against the ideal work and the flow stress of the
drawn bar, exit strain and temperature, and the central-burst indicators (drawing.burst).

Strains in the table are equivalent (tensile) strains, the library's measure over sqrt 3, so
that they compare with ln(A0/A1); flow stresses are tensile flow stresses, sqrt 3 times the
library's, from the library's own law (plovar_io.flow_stress).
"""
import dataclasses
import math
import os
from typing import Callable, List, Optional

import numpy as np
from scipy.integrate import simpson

import plovar_io
from plovar_io.flow_stress import tensile_flow_stress

from drawing.burst import SQRT3, axis_cockcroft_latham, axis_mean_stress_max, shape_factor
from drawing.carry import ExitProfile, carry, entry_temperature, exit_profile
from drawing.mesh import build
from drawing.process import Process
from drawing.schedule_file import Schedule, ScheduleError
from drawing.step import StepResult, call_step, step_result

TABLE_FILE = "schedule.csv"
IDEAL_POINTS = 21               # strain points of the mean flow stress over a pass

# The table's columns in order: units in the names, dimensionless numbers without.
COLUMNS = ["pass", "r_in_mm", "r_out_mm", "reduction_pct", "alpha_deg", "fric", "speed_m_s",
           "delta", "entry_temp_C", "draw_stress_MPa", "draw_force_N", "ideal_stress_MPa",
           "flow_stress_exit_MPa", "draw_stress_ratio", "ratio_above_limit",
           "exit_strain_centre", "exit_strain_surface", "exit_strain_mean",
           "exit_temp_centre_C", "exit_temp_surface_C", "axis_mean_stress_max_MPa",
           "axis_tensile", "cockcroft_latham_pass", "cockcroft_latham_total", "status",
           "iterations"]


@dataclasses.dataclass
class PassRun:
    """One pass as run: its process, input state, output, exit profile and table row."""

    process: Process
    state: plovar_io.SolverInput
    output: plovar_io.SolverOutput
    step: StepResult
    profile: ExitProfile
    row: dict
    warnings: List[str]


def die_zone(coord, p: Process) -> np.ndarray:
    """Nodes of the deformation zone: between the die entry and the end of the cone."""
    z_in, z_cone, _, _ = p.levels()
    z = np.asarray(coord, dtype=float)[:, 1]
    return np.flatnonzero((z >= z_in) & (z <= z_cone))


def mean_flow_stress(material: plovar_io.Material, rate: float, strain_from: float,
                     strain_to: float, temp: float, lib: Optional[str]) -> float:
    """Mean tensile flow stress over the solver's effective strain from strain_from to
    strain_to (Simpson's rule)."""
    strains = np.linspace(strain_from, strain_to, IDEAL_POINTS)
    stresses = [tensile_flow_stress(material.law, material.cf, rate, e, temp, lib)
                for e in strains]
    return float(simpson(stresses, x=strains) / (strain_to - strain_from))


def pass_row(schedule: Schedule, k: int, run: dict, entry_strain: float, cl_before: float,
             lib: Optional[str]) -> dict:
    """The table row of pass k (0-based) from the pieces of its run."""
    ps, p = schedule.passes[k], run["process"]
    out, profile, material = run["output"], run["profile"], run["state"].materials[0]
    rate = float(np.mean(np.asarray(out.eri)[die_zone(out.coord, p)]))
    exit_strain = profile.area_mean(profile.epi)
    exit_temp = profile.area_mean(profile.temp)
    flow_exit = tensile_flow_stress(material.law, material.cf, rate, exit_strain, exit_temp, lib)
    log_area = 2.0 * math.log(ps.r_in / ps.r_out)
    flow_mean = mean_flow_stress(material, rate, entry_strain, entry_strain + SQRT3 * log_area,
                                 (p.t_entry + exit_temp) / 2.0, lib)
    z_in, _, z_land, _ = p.levels()
    axis_max = axis_mean_stress_max(out.coord, out.smean, z_in, z_land)
    cl_pass = axis_cockcroft_latham(out)
    step = run["step"]
    return {
        "pass": ps.number, "r_in_mm": ps.r_in, "r_out_mm": ps.r_out,
        "reduction_pct": 100.0 * ps.reduction, "alpha_deg": ps.alpha_deg, "fric": ps.fric,
        "speed_m_s": ps.speed, "delta": shape_factor(ps.alpha_deg, ps.reduction),
        "entry_temp_C": p.t_entry, "draw_stress_MPa": out.res1, "draw_force_N": out.res2,
        "ideal_stress_MPa": flow_mean * log_area, "flow_stress_exit_MPa": flow_exit,
        "draw_stress_ratio": out.res1 / flow_exit,
        "ratio_above_limit": out.res1 / flow_exit > schedule.ratio_limit,
        "exit_strain_centre": profile.epi[0] / SQRT3,
        "exit_strain_surface": profile.epi[-1] / SQRT3,
        "exit_strain_mean": exit_strain / SQRT3,
        "exit_temp_centre_C": float(profile.temp[0]),
        "exit_temp_surface_C": float(profile.temp[-1]),
        "axis_mean_stress_max_MPa": axis_max, "axis_tensile": axis_max > 0.0,
        "cockcroft_latham_pass": cl_pass, "cockcroft_latham_total": cl_before + cl_pass,
        "status": step.status + (", trace cut" if step.trace_cut else ""),
        "iterations": step.iterations,
    }


def pass_warnings(schedule: Schedule, row: dict, step: StepResult) -> List[str]:
    """What a drawing engineer must not miss about a pass."""
    n, found = row["pass"], []
    if row["ratio_above_limit"]:
        found.append(f"pass {n}: draw-stress ratio {row['draw_stress_ratio']:.3f} above the "
                     f"limit {schedule.ratio_limit:g} of {schedule.path}: the wire may tear")
    if row["axis_tensile"]:
        found.append(f"pass {n}: tensile mean stress {row['axis_mean_stress_max_MPa']:.1f} MPa "
                     f"on the axis in the die (delta = {row['delta']:.2f}): central-burst risk")
    if step.unconverged:
        found.append(f"pass {n}: PLOVAR stopped at its iteration limit ({step.status}; missed: "
                     f"{step.missed})")
    return found


def run_pass(schedule: Schedule, k: int, before: Optional[ExitProfile], directory: str,
             host=None, lib=None, timeout=None) -> dict:
    """Runs pass k (0-based) in directory on the exit state before of the pass ahead of it
    (None for the first pass: the starting bar)."""
    if before is None:
        t_entry = schedule.bar.t_entry
    else:
        t_entry = entry_temperature(before, schedule.passes[k - 1].cooling)
    p = schedule.process(k, t_entry)
    state = build(p, schedule.nr)
    if before is not None:
        carry(state, p, before, schedule.passes[k - 1].cooling)
    os.makedirs(directory, exist_ok=True)
    call, output = call_step(p, schedule.nr, directory, host=host, lib=lib, timeout=timeout,
                             state=state)
    if output is None:
        message = (call.stdout.strip() or call.stderr.strip()).splitlines()
        raise ScheduleError(f"{schedule.path}: pass {k + 1}: the library refuses the step: "
                            f"{message[-1] if message else 'status %d' % call.returncode}")
    return {"process": p, "state": state, "output": output,
            "step": step_result(output, directory),
            "profile": exit_profile(state, output)}


def run_schedule(schedule: Schedule, out_dir: str, host=None, lib=None, timeout=None,
                 report: Callable[[str], None] = lambda text: None) -> List[PassRun]:
    """Runs every pass of schedule under out_dir (pass_1, pass_2, ...); returns the passes.
    report receives a line per pass as it ends."""
    runs: List[PassRun] = []
    before, entry_strain, cl_total = None, 0.0, 0.0
    for k in range(len(schedule.passes)):
        run = run_pass(schedule, k, before, os.path.join(out_dir, f"pass_{k + 1}"), host, lib,
                       timeout)
        row = pass_row(schedule, k, run, entry_strain, cl_total, lib)
        runs.append(PassRun(row=row, warnings=pass_warnings(schedule, row, run["step"]), **run))
        before, cl_total = run["profile"], row["cockcroft_latham_total"]
        entry_strain = before.area_mean(before.epi)
        report(f"pass {k + 1}: drawing stress {row['draw_stress_MPa']:.1f} MPa, ratio "
               f"{row['draw_stress_ratio']:.3f} ({row['status']})")
    return runs


# Per-pass columns a parameter study reports (as passN.<column>).
CASE_COLUMNS = ("delta", "draw_stress_MPa", "draw_force_N", "ideal_stress_MPa",
                "draw_stress_ratio", "exit_strain_mean", "exit_temp_surface_C",
                "axis_mean_stress_max_MPa", "cockcroft_latham_total")


def schedule_outputs(schedule: Schedule, runs: List[PassRun]) -> dict:
    """The outputs of a schedule for a parameter study: per pass the CASE_COLUMNS, and for the
    schedule the worst pass (largest draw-stress ratio) with its ratio, the passes above the
    ratio limit and with tensile axis mean stress, the total drawing work per volume of drawn
    wire (the sum of the drawing stresses, MJ/m^3), the accumulated Cockcroft-Latham integral,
    whether every pass stays below the limit (feasible), and the status of the first pass that
    did not settle with what it missed ("settled" and "" when all did)."""
    rows = [run.row for run in runs]
    outputs = {f"pass{row['pass']}.{name}": row[name] for row in rows for name in CASE_COLUMNS}
    worst = max(rows, key=lambda row: row["draw_stress_ratio"])
    unsettled = [run.step for run in runs if run.step.status != plovar_io.SETTLED]
    outputs.update({
        "worst_pass": int(worst["pass"]), "ratio_max": worst["draw_stress_ratio"],
        "passes_above_limit": sum(bool(row["ratio_above_limit"]) for row in rows),
        "burst_passes": sum(bool(row["axis_tensile"]) for row in rows),
        "axis_mean_stress_max_MPa": max(row["axis_mean_stress_max_MPa"] for row in rows),
        "work_MJ_m3": float(sum(row["draw_stress_MPa"] for row in rows)),
        "cockcroft_latham_total": rows[-1]["cockcroft_latham_total"],
        "feasible": not any(row["ratio_above_limit"] for row in rows),
        "status": unsettled[0].status if unsettled else plovar_io.SETTLED,
        "missed": unsettled[0].missed if unsettled else "",
        "trace_cut": any(run.step.trace_cut for run in runs),
    })
    return {k: (bool(v) if isinstance(v, np.bool_) else v) for k, v in outputs.items()}
