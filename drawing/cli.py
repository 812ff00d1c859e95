"""Command line of the drawing package.

  python3 -m drawing schedule FILE.toml [--out DIR] [--host PROGRAM] [--lib LIBRARY]

runs a pass schedule (drawing.schedule_file) pass by pass and writes, into DIR (default
run/schedule/<file name> under the current directory), the pass directories pass_1, pass_2, ...
with each call's files, the table schedule.csv and the picture schedule.png; it prints the
table and the warnings. Exit status 1 with a message naming the file and the item when the
schedule cannot be run.
"""
import argparse
import os
import sys

import pandas as pd

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULT_HOST = os.path.join(TOP, "build", "tools", "plovar_host")
DEFAULT_LIB = os.path.join(TOP, "build", "plovar", "libplovar.so")

# Printed columns with short headings (the CSV keeps every column under its full name).
PRINTED = {"pass": "pass", "reduction_pct": "red_%", "alpha_deg": "alpha_deg",
           "delta": "delta", "draw_stress_MPa": "sd_MPa", "draw_force_N": "F_N",
           "ideal_stress_MPa": "ideal_MPa", "flow_stress_exit_MPa": "flow_MPa",
           "draw_stress_ratio": "ratio", "exit_strain_centre": "e_centre",
           "exit_strain_surface": "e_surf", "exit_strain_mean": "e_mean",
           "exit_temp_centre_C": "T_centre_C", "exit_temp_surface_C": "T_surf_C",
           "axis_mean_stress_max_MPa": "axis_sm_MPa", "cockcroft_latham_total": "CL_total",
           "status": "status"}


def table_text(frame: pd.DataFrame) -> str:
    """The printed table of a schedule."""
    shown = frame[list(PRINTED)].rename(columns=PRINTED)
    return shown.to_string(index=False, float_format=lambda v: f"{v:.4g}")


def _values(column) -> str:
    """The values of a column held over the passes: one, or the range."""
    low, high = float(column.min()), float(column.max())
    return f"{low:g}" if low == high else f"{low:g}–{high:g}"


def _schedule(args) -> int:
    from drawing.schedule import COLUMNS, TABLE_FILE, run_schedule
    from drawing.schedule_file import ScheduleError, load
    from drawing.schedule_plot import PICTURE_FILE, write_schedule_png

    schedule = load(args.file)
    out = args.out or os.path.join("run", "schedule",
                                   os.path.splitext(os.path.basename(args.file))[0])
    if os.path.exists(out) and not os.path.isdir(out):
        raise ScheduleError(f"--out {out} is a file; the results need a directory there")
    try:
        os.makedirs(out, exist_ok=True)
    except OSError as error:
        raise ScheduleError(f"--out {out}: the directory cannot be made "
                            f"({error.strerror})") from None
    for role, path in (("host program", args.host), ("library", args.lib)):
        if not os.path.isfile(path):
            raise FileNotFoundError(f"the {role} {path} is missing (build first, or give it)")
    print(f"Schedule {os.path.abspath(schedule.path)}: {len(schedule.passes)} pass(es) from "
          f"{schedule.bar.r0:g} to {schedule.passes[-1].r_out:.4g} mm, {schedule.nr} radial "
          f"cells; results in {os.path.abspath(out)}")
    runs = run_schedule(schedule, out, host=args.host, lib=args.lib, report=print)
    frame = pd.DataFrame([r.row for r in runs], columns=COLUMNS)
    frame.to_csv(os.path.join(out, TABLE_FILE), index=False)
    total = 100.0 * (1.0 - (schedule.passes[-1].r_out / schedule.bar.r0) ** 2)
    title = (f"{os.path.basename(schedule.path)}: {len(runs)} passes, radius "
             f"{schedule.bar.r0:g} → {schedule.passes[-1].r_out:.4g} mm (reduction "
             f"{total:.3g} %), law {schedule.bar.law}, c1 = {schedule.bar.c1:g} MPa, "
             f"bar at {schedule.bar.t_entry:g} °C, friction {_values(frame['fric'])}, "
             f"speed {_values(frame['speed_m_s'])} m/s")
    picture = write_schedule_png(os.path.join(out, PICTURE_FILE), frame,
                                 schedule.ratio_limit, title)
    print()
    print(table_text(frame))
    print(f"total drawing work: {frame['draw_stress_MPa'].sum():.1f} MJ/m^3 of drawn wire "
          "(the sum of the drawing stresses)")
    for run in runs:
        for warning in run.warnings:
            print(f"WARNING: {warning}")
    print(f"table: {os.path.join(out, TABLE_FILE)}\npicture: {picture}")
    return 0


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m drawing",
                                     description="The drawing process of a round bar.")
    commands = parser.add_subparsers(dest="command", required=True)
    schedule = commands.add_parser("schedule", help="run a pass schedule (TOML)")
    schedule.add_argument("file", help="the schedule file (TOML)")
    schedule.add_argument("--out", help="results directory (default run/schedule/<name>)")
    schedule.add_argument("--host", default=DEFAULT_HOST, help="the host program plovar_host")
    schedule.add_argument("--lib", default=DEFAULT_LIB, help="the library libplovar.so")
    schedule.set_defaults(action=_schedule)
    args = parser.parse_args(argv)
    from drawing.schedule_file import ScheduleError
    from plovar_io import PlovarError
    try:
        return args.action(args)
    except (ScheduleError, PlovarError, FileNotFoundError) as error:
        print(f"python3 -m drawing {args.command}: {error}", file=sys.stderr)
        return 1
