"""The command the user ran, for the command lines the tools print to be run later ("to resume,
run ...", "progress: ...") and for the interpreters they start.

A tool runs as a subcommand of the umbrella command (`fe2d study ...`, or `python -m fe2d
study ...`) or as a module (`python -m study ...`); a printed command line is spelt the same
way, with the interpreter that runs now (which has the packages, where the first `python3` on
the PATH may not). Where the packages are importable only because they lie in the current
folder or on PYTHONPATH (a checkout that is not installed), the line sets PYTHONPATH to the
repository's folder, so that it works as printed from any folder.
"""
import os
import shlex
import shutil
import sys

from fe2d.programs import TOP

_umbrella = None    # the words that ran the umbrella command, when it ran


def ran_umbrella(words):
    """Records that the tools run under the umbrella command, started by words."""
    global _umbrella
    _umbrella = list(words)


def script_words(argv0):
    """The words of a console command started as argv0: its name alone when the PATH finds
    that same file, else its path."""
    name = os.path.basename(argv0)
    found = shutil.which(name)
    if found and os.path.realpath(found) == os.path.realpath(argv0):
        return [name]
    return [os.path.abspath(argv0)]


def tool_words(tool):
    """The words that run tool ("post", "study", "drawing") as the user ran the tools."""
    if _umbrella is not None:
        return _umbrella + [tool]
    return [sys.executable, "-m", tool]


def program_name(tool):
    """The name of tool in its usage and messages: `fe2d study`, `python3 -m study`."""
    return shown(tool_words(tool))


def shown(words):
    """Words of a command with the program by its name alone, for usage lines and messages."""
    return " ".join([os.path.basename(words[0])] + words[1:])


def needs_python_path():
    """True when this interpreter imports the packages only from the current folder or
    PYTHONPATH, not from its own paths (an installation)."""
    given = {os.path.realpath(p) for p in os.environ.get("PYTHONPATH", "").split(os.pathsep)
             if p}
    # sys.path[0] is the folder of the script or the current folder, both of this run only.
    own = {os.path.realpath(p) for p in sys.path[1:] if p} - given
    return os.path.realpath(TOP) not in own


def child_environment(environment=None):
    """The environment of a child interpreter that imports these packages wherever it runs."""
    environment = dict(os.environ if environment is None else environment)
    old = environment.get("PYTHONPATH")
    if needs_python_path() and str(TOP) not in (old or "").split(os.pathsep):
        environment["PYTHONPATH"] = os.pathsep.join([str(TOP)] + ([old] if old else []))
    return environment


def command_line(tool, *args):
    """The shell command line that runs `tool ARGS` as the user ran the tools."""
    words = tool_words(tool) + [os.fspath(a) if isinstance(a, os.PathLike) else str(a)
                                for a in args]
    line = " ".join(shlex.quote(w) for w in words)
    if needs_python_path() and words[0] == sys.executable:
        line = f"PYTHONPATH={shlex.quote(str(TOP))} " + line
    return line
