"""The output of a call besides the numbers of the exchange file: the iteration log it wrote
and the status lines there, and the exchange file read back with that status.

A call that ends normally but with its iteration stopped at the limit unconverged, or with
upstream walks of its strain trace cut off, says so in status lines of its iteration log:
" status >> unconverged: ..." and " status >> trace cut: ..." (CallStatus)."""
import dataclasses
import os
from typing import Tuple

from plovar_io.exchange_file import SolverOutput, read_output

SETTLED = "settled"
FLOW_UNSETTLED = "flow_unsettled"
STRAIN_FROZEN = "strain_frozen"
STATUSES = (SETTLED, FLOW_UNSETTLED, STRAIN_FROZEN)
UNKNOWN = "unknown"  # the status of results read from the exchange file alone

STATUS_PREFIX = " status >> "
_UNCONVERGED = STATUS_PREFIX + "unconverged"
_MISSED = "; missed: "


@dataclasses.dataclass
class CallStatus:
    """The status lines of one call's iteration log.

    unconverged: the iteration stopped at its limit with a criterion at or above its threshold.
    status: "settled" (every criterion below its threshold), "flow_unsettled" (Krit_Gs or
    Krit_V still above: the flow did not settle) or "strain_frozen" (the flow settled, but the
    strain or thermal criterion, recomputed only in its update window, stayed above).
    missed: the criteria above their thresholds with their values, "" when settled.
    trace_cut: the last strain trace cut upstream walks off (independent of the three above).
    """

    unconverged: bool = False
    trace_cut: bool = False
    status: str = SETTLED
    missed: str = ""


def log_name(slot: int) -> str:
    """Iteration log of a PLOVAR call with this slot: 0..19 -> solver_1..20.log."""
    return "solver_%d.log" % (slot + 1) if 0 <= slot <= 19 else "solver.log"


def call_log_name(routine: str, slot: int) -> str:
    """Iteration log of a call: PLOVARGRN always logs to "solver_1.log"."""
    return log_name(0 if routine == "PLOVARGRN" else slot)


def parse_unconverged(line: str) -> Tuple[str, str]:
    """(status, missed) of an unconverged status line. A line without the flow verdict (a log
    of an older library) counts as a flow that did not settle, its text after the prefix as
    what was missed."""
    head, _, missed = line.partition(_MISSED)
    if head.endswith("; flow settled"):
        return STRAIN_FROZEN, missed.strip()
    if head.endswith("; flow unsettled"):
        return FLOW_UNSETTLED, missed.strip()
    return FLOW_UNSETTLED, line[len(_UNCONVERGED):].lstrip(": ").strip()


def read_call_status(directory: str, routine: str = "PLOVAR", slot: int = 0) -> CallStatus:
    """The status of the call from the status lines of its iteration log in directory (lines
    starting with " status >> unconverged" or " status >> trace cut")."""
    path = os.path.join(directory, call_log_name(routine, slot))
    status = CallStatus()
    with open(path, encoding="latin-1") as f:
        for line in f:
            if line.startswith(_UNCONVERGED):
                status.unconverged = True
                status.status, status.missed = parse_unconverged(line.rstrip("\r\n"))
            elif line.startswith(STATUS_PREFIX + "trace cut"):
                status.trace_cut = True
    return status


def read_status(directory: str, routine: str = "PLOVAR", slot: int = 0) -> Tuple[bool, bool]:
    """(unconverged, trace_cut) of the call (see read_call_status)."""
    status = read_call_status(directory, routine, slot)
    return status.unconverged, status.trace_cut


def copy_status(status: CallStatus, target) -> None:
    """Sets the status fields of target (a CallResult or SolverOutput) to those of status."""
    for field in dataclasses.fields(CallStatus):
        setattr(target, field.name, getattr(status, field.name))


def output_of(result: CallStatus, directory: str) -> SolverOutput:
    """The output layout of directory with the status of the call that wrote it."""
    output = read_output(directory)
    copy_status(result, output)
    return output
