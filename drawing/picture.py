"""The picture of one drawing step: the four fields of the step (post.plovar_png) under a title
with the process values and the status of the step."""
import os

from drawing.process import Process
from drawing.step import StepResult

PICTURE_FILE = "fields.png"


def title(p: Process, r: StepResult) -> str:
    """Process values held in the step, its results and its status."""
    reduction = 100.0 * (1.0 - (p.r1 / p.r0) ** 2)
    status = r.status.replace("_", " ") + (", trace cut" if r.trace_cut else "")
    return (f"Drawing r0 = {p.r0:g} mm to r1 = {p.r1:.4g} mm (reduction {reduction:.3g} %), "
            f"die half-angle {p.alpha_deg:g} deg, friction factor {p.fric:g}, "
            f"speed {p.speed:g} m/s, flow stress c1 = {p.c1:g} MPa\n"
            f"res1 = {r.res1:.1f} MPa, res2 = {r.res2 / 1000.0:.4g} kN; "
            f"{status} after {r.iterations} iterations")


def write_picture(p: Process, r: StepResult, directory: str, name: str = PICTURE_FILE) -> str:
    """Writes the picture of the step run in directory ("solver_in.tmp" and "solver.tmp")
    there; returns its path."""
    from post.plovar_files import read_input, read_output
    from post.plovar_png import write_png

    path = os.path.join(directory, name)
    write_png(path, read_input(os.path.join(directory, "solver_in.tmp")),
              read_output(os.path.join(directory, "solver.tmp")), title(p, r))
    return path
