"""The flow stress of a material law as the forming library computes it (its export PLOVARFLOW),
for hosts that report against it: the same function the material update of a step uses, with
the same limits of rate, strain and temperature.

The library is loaded into this process with ctypes (argument ``lib``, else the library found
as fe2d.programs finds it: PLOVAR_LIB, the installed prefix, the build folder); PLOVARFLOW
reads and writes no file and has no fatal stop for valid pointers, so it is safe to call
here."""
import ctypes
import functools
from typing import Optional, Sequence

from fe2d import programs
from plovar_io.errors import PlovarError

SQRT3 = 3.0 ** 0.5


@functools.lru_cache(maxsize=None)
def _routine(lib: str):
    fn = getattr(ctypes.CDLL(lib), "PLOVARFLOW")
    real = ctypes.POINTER(ctypes.c_double)
    fn.argtypes = [ctypes.POINTER(ctypes.c_int32), real, real, real, real, real]
    fn.restype = ctypes.c_int32
    return fn


def library_path(lib: Optional[str] = None) -> str:
    """The library given, else the one found; PlovarError naming the places searched."""
    try:
        return programs.find(programs.LIBRARY, lib)
    except programs.ProgramNotFound as missing:
        raise PlovarError(f"the flow stress needs the library: {missing}", 2) from None


def flow_stress(law: int, cf: Sequence[float], rate: float, strain: float, temp: float,
                lib: Optional[str] = None) -> float:
    """The library's flow stress [MPa] of law with coefficients cf(1..7) at the effective strain
    rate, effective strain and temperature of the solver's measures (the shear flow stress of
    the bar: the tensile flow stress over sqrt 3). A law code without a formula raises
    PlovarError."""
    coefficients = [float(v) for v in cf]
    if len(coefficients) != 7:
        raise ValueError("a flow-stress law has 7 coefficients cf")
    sigma = ctypes.c_double(0.0)
    done = _routine(library_path(lib))(
        ctypes.byref(ctypes.c_int32(int(law))), (ctypes.c_double * 7)(*coefficients),
        ctypes.byref(ctypes.c_double(rate)), ctypes.byref(ctypes.c_double(strain)),
        ctypes.byref(ctypes.c_double(temp)), ctypes.byref(sigma))
    if done != 1:
        raise PlovarError("flow-stress law %d has no formula in the library" % law, 1)
    return sigma.value


def tensile_flow_stress(law: int, cf: Sequence[float], rate: float, strain: float, temp: float,
                        lib: Optional[str] = None) -> float:
    """The tensile (equivalent) flow stress [MPa]: sqrt 3 times the library's flow stress."""
    return SQRT3 * flow_stress(law, cf, rate, strain, temp, lib)
