"""Command line of the drawing package (`fe2d drawing`, or `python -m drawing`).

  fe2d drawing schedule FILE.toml [--out DIR] [--host PROGRAM] [--lib LIBRARY]

runs a pass schedule (drawing.schedule_file) pass by pass and writes, into DIR (default
run/schedule/<file name> under the current directory), the pass directories pass_1, pass_2, ...
with each call's files, the table schedule.csv and the picture schedule.png; it prints the
table and the warnings. The host program and the library are those given, else those of the
file's [programs], else the ones found (fe2d.programs). Exit status 1 with a message naming the
file and the item when the schedule cannot be run.
"""
import argparse
import sys

import pandas as pd

from fe2d.invocation import program_name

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


def _schedule(args) -> int:
    from drawing.schedule_run import run_file

    done = run_file(args.file, args.out, args.host, args.lib, report=print)
    frame = done.frame
    print()
    print(table_text(frame))
    print(f"total drawing work: {frame['draw_stress_MPa'].sum():.1f} MJ/m^3 of drawn wire "
          "(the sum of the drawing stresses)")
    for run in done.runs:
        for warning in run.warnings:
            print(f"WARNING: {warning}")
    print(f"table: {done.table}\npicture: {done.picture}")
    return 0


def main(argv=None) -> int:
    prog = program_name("drawing")
    parser = argparse.ArgumentParser(prog=prog,
                                     description="The drawing process of a round bar.")
    commands = parser.add_subparsers(dest="command", required=True)
    schedule = commands.add_parser("schedule", help="run a pass schedule (TOML)")
    schedule.add_argument("file", help="the schedule file (TOML)")
    schedule.add_argument("--out", help="results directory (default run/schedule/<name>)")
    schedule.add_argument("--host", help="the host program plovar_host (default: the file's "
                          "[programs] host, else PLOVAR_HOST, the PATH and installed prefix, "
                          "the repository's build folder)")
    schedule.add_argument("--lib", help="the library libplovar.so (default: the file's "
                          "[programs] lib, else PLOVAR_LIB, the installed prefix, the "
                          "repository's build folder)")
    schedule.set_defaults(action=_schedule)
    args = parser.parse_args(argv)
    from drawing.schedule_file import ScheduleError
    from plovar_io import PlovarError
    try:
        return args.action(args)
    except (ScheduleError, PlovarError, FileNotFoundError) as error:
        print(f"{prog} {args.command}: {error}", file=sys.stderr)
        return 1
