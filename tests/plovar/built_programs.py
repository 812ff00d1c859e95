"""The library and the host program that the Python tests of plovar call, as the build names
them for CTest (PLOVAR_LIB, PLOVAR_HOST)."""
import os

LIB = os.environ.get("PLOVAR_LIB") or None
HOST = os.environ.get("PLOVAR_HOST") or None


def require_built():
    """The build passes both programs to CTest, so a missing one fails the test instead of
    skipping it."""
    for variable, path in (("PLOVAR_LIB", LIB), ("PLOVAR_HOST", HOST)):
        if not path or not os.path.isfile(path):
            raise AssertionError(f"{variable} = {path!r} names no built file; build the "
                                 "programs first (the build sets it for CTest)")
