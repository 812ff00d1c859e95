"""Where the tests of real runs find the built programs and the sources, and how they run the
post-processing command.  The build passes the program paths in the environment."""
import os
import subprocess
import sys

SOURCE = os.environ.get("KESTRIVA_SOURCE_DIR") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))


def built(variable):
    """The path in `variable` when it names a built file, else None."""
    path = os.environ.get(variable, "")
    return path if path and os.path.isfile(path) else None


def required(variable):
    """The built file named in `variable`. The build passes every program, so a missing one is
    a failure of the test, never a reason to skip it."""
    path = built(variable)
    if path is None:
        raise AssertionError(f"{variable} = {os.environ.get(variable, '')!r} names no built file; "
                             "build the programs first (the build sets it for CTest)")
    return path


def required_source(path):
    """A file of the source tree that a test of a real run needs; missing, the test fails."""
    if not os.path.isfile(path):
        raise AssertionError(f'"{path}" is missing from the source tree')
    return path


def run_post(*args, cwd=None):
    """`python3 -m post ARGS` in a child process, with the repository's packages found."""
    environment = dict(os.environ)
    environment["PYTHONPATH"] = os.pathsep.join(
        [SOURCE, environment.get("PYTHONPATH", "")])
    return subprocess.run([sys.executable, "-m", "post", *args], cwd=cwd, env=environment,
                          capture_output=True, text=True, timeout=120)
