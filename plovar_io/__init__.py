"""Host side of the forming-solver library libplovar.so.

Builds the exchange file "solver.tmp" in the input layout from per-node and per-element arrays,
calls PLOVAR or PLOVARGRN in a directory of the caller's choice, and reads the output layout
back. Standard library and NumPy (the layout table). One module per concept:

  exchange_file  the two layouts of "solver.tmp" (NumPy record types, the one definition of the
                 file for every Python reader and writer), writing the input, reading both back
  call           one call in a child process (plovar_host, or the library through ctypes),
                 `call` and `run`; PlovarError (errors) when it does not end normally
  output         the iteration log of a call and its status lines (CallStatus: `unconverged`,
                 `status`, `missed`, `trace_cut`), the output read back with that status
  locks          one call per slot and directory: the slot's lock, which plovar_host takes too
  flow_stress    the library's flow stress of a material law (its export PLOVARFLOW)

Every public name of these modules (but flow_stress's) is importable from plovar_io itself.
"""

from plovar_io.errors import PlovarError
from plovar_io.exchange_file import (COUNT, DTGRN, ELEMENT, HEAD, INPUT_NODE, MATERIAL,
                                     OUTPUT_NODE, RESULTS, ROUTINES, SOLVER_FILE, THERMAL,
                                     Material, SolverInput, SolverOutput, input_bytes,
                                     output_size, parse_input, parse_output, read_output,
                                     write_input)
from plovar_io.output import (FLOW_UNSETTLED, SETTLED, STATUS_PREFIX, STATUSES, STRAIN_FROZEN,
                              UNKNOWN, CallStatus, call_log_name, log_name, output_of,
                              parse_unconverged, read_call_status, read_status)
from plovar_io.locks import lock_file_name, slot_lock
from plovar_io.call import CTYPES_CHILD, CallResult, call, run

__all__ = ["PlovarError", "COUNT", "DTGRN", "ELEMENT", "HEAD", "INPUT_NODE", "MATERIAL",
           "OUTPUT_NODE", "RESULTS", "ROUTINES", "SOLVER_FILE", "THERMAL", "Material",
           "SolverInput", "SolverOutput", "input_bytes", "output_size", "parse_input",
           "parse_output", "read_output", "write_input", "FLOW_UNSETTLED", "SETTLED",
           "STATUS_PREFIX", "STATUSES", "STRAIN_FROZEN", "UNKNOWN", "CallStatus",
           "call_log_name", "log_name", "output_of", "parse_unconverged", "read_call_status",
           "read_status", "lock_file_name", "slot_lock", "CTYPES_CHILD", "CallResult", "call",
           "run"]
