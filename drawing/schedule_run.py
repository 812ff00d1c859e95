"""A pass schedule file run into a results directory, shared by the `drawing schedule` command
and programs: the passes (drawing.schedule), the table schedule.csv and its picture
schedule.png.

`run_schedule_file` is the command for programs and notebooks: it runs a schedule file as
`fe2d drawing schedule` does, without the console report, and returns its table.
"""
import dataclasses
import os
from typing import Callable, List

import pandas as pd

from fe2d import programs
from drawing.schedule import COLUMNS, TABLE_FILE, PassRun, run_schedule
from drawing.schedule_file import Schedule, ScheduleError, load
from drawing.schedule_plot import PICTURE_FILE, write_schedule_png


@dataclasses.dataclass
class ScheduleRun:
    """A schedule file as run: the schedule, its passes, the table and the files written."""

    schedule: Schedule
    runs: List[PassRun]
    frame: pd.DataFrame          # the table, drawing.schedule.COLUMNS
    out: str                     # the results directory
    table: str                   # schedule.csv
    picture: str                 # schedule.png


def default_out(path) -> str:
    """The results directory of a schedule file without --out: run/schedule/<file name> under
    the current folder."""
    return os.path.join("run", "schedule", os.path.splitext(os.path.basename(path))[0])


def _values(column) -> str:
    """The values of a column held over the passes: one, or the range."""
    low, high = float(column.min()), float(column.max())
    return f"{low:g}" if low == high else f"{low:g}–{high:g}"


def run_file(path, out=None, host=None, lib=None, timeout=None,
             report: Callable[[str], None] = lambda text: None) -> ScheduleRun:
    """Runs the schedule file at path into out (default: default_out) with the host program
    and library given, else those of the file's [programs], else the ones found
    (fe2d.programs); report receives the heading and a line per pass."""
    schedule = load(path)
    out = out or default_out(path)
    host = programs.find(programs.HOST, host or schedule.programs.get("host"))
    lib = programs.find(programs.LIBRARY, lib or schedule.programs.get("lib"))
    if os.path.exists(out) and not os.path.isdir(out):
        raise ScheduleError(f"--out {out} is a file; the results need a directory there")
    try:
        os.makedirs(out, exist_ok=True)
    except OSError as error:
        raise ScheduleError(f"--out {out}: the directory cannot be made "
                            f"({error.strerror})") from None
    report(f"Schedule {os.path.abspath(schedule.path)}: {len(schedule.passes)} pass(es) from "
           f"{schedule.bar.r0:g} to {schedule.passes[-1].r_out:.4g} mm, {schedule.nr} radial "
           f"cells; results in {os.path.abspath(out)}")
    runs = run_schedule(schedule, out, host=host, lib=lib, timeout=timeout, report=report)
    frame = pd.DataFrame([r.row for r in runs], columns=COLUMNS)
    table = os.path.join(out, TABLE_FILE)
    frame.to_csv(table, index=False)
    total = 100.0 * (1.0 - (schedule.passes[-1].r_out / schedule.bar.r0) ** 2)
    title = (f"{os.path.basename(schedule.path)}: {len(runs)} passes, radius "
             f"{schedule.bar.r0:g} → {schedule.passes[-1].r_out:.4g} mm (reduction "
             f"{total:.3g} %), law {schedule.bar.law}, c1 = {schedule.bar.c1:g} MPa, "
             f"bar at {schedule.bar.t_entry:g} °C, friction {_values(frame['fric'])}, "
             f"speed {_values(frame['speed_m_s'])} m/s")
    picture = write_schedule_png(os.path.join(out, PICTURE_FILE), frame,
                                 schedule.ratio_limit, title)
    return ScheduleRun(schedule, runs, frame, out, table, picture)


def run_schedule_file(path, out=None, host=None, lib=None, timeout=None) -> pd.DataFrame:
    """Runs the schedule file at path as `fe2d drawing schedule PATH` does (pass_1, pass_2, ...,
    schedule.csv and schedule.png into out, default run/schedule/<file name> under the current
    folder) and returns its table: one row per pass, units in the column names
    (draw_stress_MPa, draw_stress_ratio, exit_strain_mean, axis_mean_stress_max_MPa, ...).
    Raises ScheduleError (the file), PlovarError (a call) or ProgramNotFound."""
    return run_file(path, out, host, lib, timeout).frame
