"""The drawing process of a round bar through a conical die, as a host of the forming library
runs it: the process data (`Process`), the mesh and start state of the step (`build`), and one
forming step in a run directory with its results (`run_step`), and the picture of its fields
(`write_picture`); a pass schedule file run as `fe2d drawing schedule` runs it, returning its
table (`run_schedule_file`, loaded when first used)."""
from drawing.process import Process
from drawing.mesh import DEFAULT_NR, axial_levels, build, start_velocity
from drawing.step import StepResult, iterations, run_step, step_result
from drawing.picture import PICTURE_FILE, write_picture

__all__ = ["Process", "DEFAULT_NR", "axial_levels", "build", "start_velocity", "StepResult",
           "iterations", "run_step", "step_result", "PICTURE_FILE", "write_picture",
           "run_schedule_file"]


def __getattr__(name):
    if name == "run_schedule_file":
        from drawing.schedule_run import run_schedule_file
        return run_schedule_file
    raise AttributeError(f"module 'drawing' has no attribute {name!r}")
