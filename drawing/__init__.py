"""The drawing process of a round bar through a conical die, as a host of the forming library
runs it: the process data (`Process`), the mesh and start state of the step (`build`), and one
forming step in a run directory with its results (`run_step`), and the picture of its fields
(`write_picture`)."""
from drawing.process import Process
from drawing.mesh import DEFAULT_NR, axial_levels, build, start_velocity
from drawing.step import StepResult, iterations, run_step, step_result
from drawing.picture import PICTURE_FILE, write_picture

__all__ = ["Process", "DEFAULT_NR", "axial_levels", "build", "start_velocity", "StepResult", "iterations",
           "run_step", "step_result", "PICTURE_FILE", "write_picture"]
