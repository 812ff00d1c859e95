"""One call of PLOVAR or PLOVARGRN in a directory, in a child process.

The child is the host program plovar_host, or, without one, a child Python interpreter that
loads the library with ctypes (ctypes_child.py). A fatal stop of the library (bad input, solver
failure) ends that child, never the caller's interpreter; it comes back as PlovarError with the
library's message. The host program and the library are those given, else the ones found as
fe2d.programs finds them (PLOVAR_HOST, PLOVAR_LIB, the PATH and installed prefix, the build
folder); an empty string given means none.
"""
import dataclasses
import os
import subprocess
import sys
from typing import Optional

from fe2d import programs
from plovar_io.errors import PlovarError
from plovar_io.exchange_file import ROUTINES, SolverInput, SolverOutput, write_input
from plovar_io.locks import slot_lock
from plovar_io.output import CallStatus, copy_status, output_of, read_call_status

# The child program of a call without a host program, run by its path (it needs nothing of
# this package, so it runs in the call's directory whatever the module path of the child).
CTYPES_CHILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ctypes_child.py")


@dataclasses.dataclass
class CallResult(CallStatus):
    """Exit status and console output of one call, and its status (CallStatus). The results
    are written whatever the status."""

    returncode: int = 0
    stdout: str = ""
    stderr: str = ""


def _found(name: str, given: Optional[str], missing: list) -> Optional[str]:
    """The program given ("" for none), else the one found; None where there is none, with the
    reason appended to missing."""
    if given == "":
        missing.append(f"{name}: none given")
        return None
    try:
        return programs.find(name, given)
    except programs.ProgramNotFound as error:
        if error.named:
            raise PlovarError(str(error), 2) from None
        missing.append(str(error))
        return None


def _child_command(routine: str, slot: int, host: Optional[str], lib: Optional[str]) -> list:
    missing = []
    host = _found(programs.HOST, host, missing)
    lib = _found(programs.LIBRARY, lib, missing)
    if host:
        cmd = [host, "--locked"]
        if lib:
            cmd += ["--lib", lib]
        return cmd + [routine, str(slot)]
    if not lib:
        raise PlovarError("no host program and no library: " + "; ".join(missing), 2)
    return [sys.executable, CTYPES_CHILD, lib, routine, str(slot)]


def call(directory: str, routine: str = "PLOVAR", slot: int = 0, host: Optional[str] = None,
         lib: Optional[str] = None, timeout: Optional[float] = None,
         check: bool = True, solver: Optional[str] = None) -> CallResult:
    """Calls routine with the log slot in directory, in a child process. With check, a
    non-zero status raises PlovarError carrying the library's message. solver ("progon" or
    "sparse") goes to the child as PLOVAR_SOLVER; None leaves the environment as it is."""
    if routine not in ROUTINES:
        raise ValueError("routine must be PLOVAR or PLOVARGRN, not %r" % (routine,))
    if not -2**31 <= int(slot) < 2**31:
        raise ValueError("the slot is a 32-bit integer")
    with slot_lock(directory, routine, int(slot)):
        return _call_locked(directory, routine, int(slot), host, lib, timeout, check, solver)


def _call_locked(directory: str, routine: str, slot: int, host: Optional[str],
                 lib: Optional[str], timeout: Optional[float], check: bool,
                 solver: Optional[str] = None) -> CallResult:
    """call, with the slot's lock held by this process."""
    cmd = _child_command(routine, slot, host, lib)
    env = None if solver is None else dict(os.environ, PLOVAR_SOLVER=solver)
    done = subprocess.run(cmd, cwd=directory, capture_output=True, text=True, timeout=timeout,
                          env=env)
    result = CallResult(returncode=done.returncode, stdout=done.stdout, stderr=done.stderr)
    if check and done.returncode != 0:
        message = (done.stdout.strip() or done.stderr.strip()
                   or "%s ended with status %d" % (routine, done.returncode))
        raise PlovarError(message, done.returncode, done.stdout, done.stderr)
    if done.returncode == 0:
        copy_status(read_call_status(directory, routine, int(slot)), result)
    return result


def run(inp: SolverInput, directory: str, routine: str = "PLOVAR", slot: int = 0,
        host: Optional[str] = None, lib: Optional[str] = None,
        timeout: Optional[float] = None, solver: Optional[str] = None) -> SolverOutput:
    """Writes inp to directory, calls routine there and returns the output layout with the
    status of the call (unconverged, trace_cut, status, missed); solver as for call."""
    if routine not in ROUTINES:
        raise ValueError("routine must be PLOVAR or PLOVARGRN, not %r" % (routine,))
    with slot_lock(directory, routine, int(slot)):
        write_input(directory, inp, routine)
        result = _call_locked(directory, routine, int(slot), host, lib, timeout, True, solver)
        return output_of(result, directory)
