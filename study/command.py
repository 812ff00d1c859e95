"""The command a user runs to reach this package again, as printed in messages.

It names the interpreter that is running now (which has the packages the study needs, where
the first `python3` on the PATH may not) and makes the repository's packages importable, so
the printed line works as printed from any directory.
"""
import os
import shlex
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def study_command(*args):
    """The shell command line `python3 -m study ARGS` with this interpreter and paths."""
    words = [sys.executable, "-m", "study", *(os.fspath(a) for a in args)]
    return f"PYTHONPATH={shlex.quote(TOP)} " + " ".join(shlex.quote(w) for w in words)
