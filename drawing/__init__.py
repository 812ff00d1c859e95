"""The drawing process of a round bar through a conical die, as a host of the forming library
runs it: the process data (`Process`), the mesh and start state of the step (`build`), and one
forming step in a run directory with its results (`run_step`), and the picture of its fields
(`write_picture`).

The host module plovar_io lives in tools/python of the repository; it is put on the module path
here when it is not importable already."""
import os
import sys

_TOOLS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools",
                      "python")
if _TOOLS not in sys.path:
    sys.path.append(_TOOLS)

from drawing.process import Process  # noqa: E402
from drawing.mesh import axial_levels, build, start_velocity  # noqa: E402
from drawing.step import StepResult, iterations, run_step, step_result  # noqa: E402
from drawing.picture import PICTURE_FILE, write_picture  # noqa: E402

__all__ = ["Process", "axial_levels", "build", "start_velocity", "StepResult", "iterations",
           "run_step", "step_result", "PICTURE_FILE", "write_picture"]
