"""Where the tools find the built programs: the indentation program kestriva, the host program
plovar_host and the forming library libplovar.so.

Each is looked for in this order, and the first place that has it is taken:
  1. the path given on the command line, or in a study, fit or schedule file (whose readers
     take it relative to the file's own folder);
  2. its environment variable: KESTRIVA, PLOVAR_HOST, PLOVAR_LIB;
  3. the PATH, and the installed prefixes: the prefix of each program found on the PATH and
     that of the running Python environment (bin/ for the programs; lib/, lib64/ and
     lib/<multiarch>/ for the library, as `cmake --install` puts them);
  4. the build folder build/ of the repository, when these packages run from a checkout.
A path given, or named by the variable, must name a file: it is never passed over for another.
A program found nowhere raises ProgramNotFound with every place searched.
"""
import os
import pathlib
import shutil
import sys
import sysconfig

KESTRIVA = "kestriva"
HOST = "plovar_host"
LIBRARY = "libplovar.so"

VARIABLES = {KESTRIVA: "KESTRIVA", HOST: "PLOVAR_HOST", LIBRARY: "PLOVAR_LIB"}
# Where the build puts each, under its build folder.
IN_BUILD = {KESTRIVA: "kestriva/kestriva", HOST: "tools/plovar_host",
            LIBRARY: "plovar/libplovar.so"}
# The folder above the packages: the repository's root when they run from a checkout.
TOP = pathlib.Path(__file__).resolve().parent.parent


class ProgramNotFound(FileNotFoundError):
    """A program found nowhere (named False), or a path given for it, or named by its
    environment variable, that names no file (named True)."""

    def __init__(self, message, named=False):
        super().__init__(message)
        self.named = named


def find(name, given=None, build=None):
    """The absolute path of the program name (KESTRIVA, HOST or LIBRARY).

    given: its path as given on the command line or in a file (relative to the current
    folder). build: a build folder given instead, holding the program where the build puts it.
    """
    if name not in VARIABLES:
        raise ValueError(f"{name!r} is not one of the programs {', '.join(VARIABLES)}")
    if given:
        return _existing(given, name, "given")
    if build:
        return _existing(pathlib.Path(build) / IN_BUILD[name], name, "in the build folder given")
    variable = VARIABLES[name]
    if os.environ.get(variable):
        return _existing(os.environ[variable], name, f"named by {variable} in the environment")
    searched = [f"the environment variable {variable} (not set)"]
    if name != LIBRARY:
        found = shutil.which(name)
        if found:
            return os.path.abspath(found)
        searched.append("the PATH (" + (os.environ.get("PATH") or "empty") + ")")
    for candidate in _installed(name):
        if candidate.is_file():
            return str(candidate)
        searched.append(str(candidate))
    in_checkout = checkout_build()
    if in_checkout is not None:
        candidate = in_checkout / IN_BUILD[name]
        if candidate.is_file():
            return str(candidate)
        searched.append(f"{candidate} (the repository's build folder)")
    raise ProgramNotFound(
        f"{name} not found; searched: " + "; ".join(searched) + ". Install the programs "
        f"(cmake --install BUILD --prefix PREFIX, with PREFIX/bin on the PATH), or give its "
        f"path (the command's option, the file's [programs] table, or {variable})")


def checkout_build():
    """The build folder of the repository these packages run from, or None when they run from
    an installation."""
    if (TOP / "CMakeLists.txt").is_file() and (TOP / "plovar_io").is_dir():
        return TOP / "build"
    return None


def _existing(path, name, how):
    path = pathlib.Path(path).expanduser().resolve()
    if not path.is_file():
        raise ProgramNotFound(f"{name} {how}: {path} does not exist", named=True)
    return str(path)


def _prefixes():
    """The installed prefixes: those of the programs found on the PATH, then the running
    Python environment's."""
    prefixes = []
    for program in (HOST, KESTRIVA):
        found = shutil.which(program)
        if found:
            prefixes.append(pathlib.Path(found).resolve().parent.parent)
    prefixes.append(pathlib.Path(sys.prefix))
    return list(dict.fromkeys(prefixes))


def _installed(name):
    """The paths the program would have in the installed prefixes, in the order searched."""
    if name != LIBRARY:
        return [prefix / "bin" / name for prefix in _prefixes()]
    folders = ["lib", "lib64"]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    if multiarch:
        folders.append(f"lib/{multiarch}")
    return [prefix / folder / LIBRARY for prefix in _prefixes() for folder in folders]
