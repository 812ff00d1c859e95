"""One forming step of the drawing process in a run directory, and its results.

The step writes the drawing state as "solver.tmp", keeps a copy of it as "solver_in.tmp" (the
output layout holds no elements; the post-processing needs both), calls PLOVAR there through
the host program or the library and reads the state back.
"""
import dataclasses
import os
import shutil

import plovar_io

from drawing.mesh import build
from drawing.process import Process

EXIT_CODE = 10          # boundary code of the exit plane, where the bar is pulled


@dataclasses.dataclass
class StepResult:
    """What a drawing engineer reads off a step."""

    res1: float             # forming (drawing) stress, MPa
    res2: float             # forming force, N
    iterations: int         # iteration lines of the call's log
    exit_strain_min: float  # effective strain on the exit plane (the solver's measure)
    exit_strain_max: float
    strain_max: float       # largest effective strain in the mesh
    exit_temp_min: float    # temperature on the exit plane, degrees C
    exit_temp_max: float
    temp_max: float         # largest temperature in the mesh
    unconverged: bool       # the iteration stopped at its limit without converging
    status: str             # "settled", "flow_unsettled" or "strain_frozen" (plovar_io)
    trace_cut: bool         # a strain trace was cut short at its bound
    missed: str             # criteria above their thresholds with values, "" when settled


def iterations(directory: str, slot: int = 0) -> int:
    """Number of iteration lines in the log of the call."""
    with open(os.path.join(directory, plovar_io.log_name(slot))) as f:
        lines = f.read().splitlines()
    return sum(1 for line in lines[1:] if line[:6].strip().isdigit())


def step_result(out: plovar_io.SolverOutput, directory: str, slot: int = 0) -> StepResult:
    """The results of the step whose output out was read from directory."""
    exit_nodes = [i for i in range(out.nnod) if out.kode[i] == EXIT_CODE]
    exit_epi = [out.epi[i] for i in exit_nodes]
    exit_temp = [out.temp[i] for i in exit_nodes]
    return StepResult(
        res1=out.res1, res2=out.res2, iterations=iterations(directory, slot),
        exit_strain_min=min(exit_epi), exit_strain_max=max(exit_epi), strain_max=max(out.epi),
        exit_temp_min=min(exit_temp), exit_temp_max=max(exit_temp), temp_max=max(out.temp),
        unconverged=out.unconverged, status=out.status, trace_cut=out.trace_cut,
        missed=out.missed)


def call_step(p: Process, nr: int, directory: str, host=None, lib=None, timeout=None,
              state=None, solver=None):
    """Builds the state of p on a grid of nr radial cells (or takes state, one built so and
    changed by the caller) in directory and calls PLOVAR there (solver: the library's back end,
    "progon" or "sparse", None for its default).

    Returns the call (exit status, console output and status) and, when the call ended
    normally, the state it wrote back; a call that stopped returns None as output."""
    inp = build(p, nr) if state is None else state
    path = plovar_io.write_input(directory, inp)
    shutil.copyfile(path, os.path.join(directory, "solver_in.tmp"))
    call = plovar_io.call(directory, "PLOVAR", 0, host=host, lib=lib, timeout=timeout,
                          check=False, solver=solver)
    if call.returncode != 0:
        return call, None
    return call, plovar_io.output_of(call, directory)


def run_step(p: Process, nr: int, directory: str, host=None, lib=None, timeout=None,
             state=None, solver=None):
    """The call of call_step and, when it ended normally, the step's results with the call's
    status; a call that stopped returns None as results."""
    call, out = call_step(p, nr, directory, host, lib, timeout, state, solver)
    return call, None if out is None else step_result(out, directory)
