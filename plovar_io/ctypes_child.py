"""Child side of a plovar_io call without a host program: loads the library with ctypes and
calls one routine in the current directory, as plovar_host does.

Usage: ctypes_child.py LIBRARY PLOVAR|PLOVARGRN SLOT. It is run by its path and imports
nothing of the plovar_io package, so a fatal stop of the library ends this process only."""
import ctypes
import sys

ROUTINES = ("PLOVAR", "PLOVARGRN")


def call_in_this_process(lib: str, routine: str, slot: int) -> int:
    """Loads lib, calls routine with the slot and prints its return value."""
    dll = ctypes.CDLL(lib)
    fn = getattr(dll, routine)
    fn.argtypes = [ctypes.POINTER(ctypes.c_int32)]
    fn.restype = ctypes.c_int32
    value = ctypes.c_int32(slot)
    result = fn(ctypes.byref(value))
    print("%s returned %d" % (routine, result), flush=True)
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[2] not in ROUTINES:
        sys.stderr.write("usage: ctypes_child.py LIBRARY PLOVAR|PLOVARGRN SLOT\n")
        sys.exit(2)
    sys.exit(call_in_this_process(sys.argv[1], sys.argv[2], int(sys.argv[3])))
