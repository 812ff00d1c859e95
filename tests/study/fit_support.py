"""Fixtures of the fit tests: the built kestriva, a tiny specimen that runs in a fraction of a
second, direct runs of kestriva for the "measured" curves, and fit files."""
import pathlib
import subprocess

from study_fixtures import TOP, program, toml_value
from post.curve import branch_points
from post.kestriva_files import classify_rows, read_inp, read_log
from post import inpdat

EXAMPLE = TOP / "examples" / "fit"


def tiny_values(**changes):
    """A two-period specimen on a coarse grid, loaded to 0.3 um in 6 steps and unloaded (a
    record of fewer than about a dozen points does not show its branches by its load rates)."""
    values = inpdat.read(EXAMPLE / "inp.dat")
    values.update({"nPeriod": 2, "nyLayer1": 3, "nyLayer2": 3, "nx": 12, "nxFine": 6,
                   "Width": 0.004, "fineFrac": 0.3, "nLoad": 2, "nStep": 6, "kUnload": 2,
                   "dLoad.1": 0.0003, "dLoad.2": -0.0003})
    values.update(changes)
    return values


def direct_curve(values, folder):
    """Depths (nm) and loads (mN) of the loading steps and of the unloading steps of a direct
    run: two lists of (depth, load)."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    inpdat.write(values, folder / "inp.dat")
    subprocess.run([program("KESTRIVA_EXE")], cwd=folder, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, check=True, timeout=120)
    notes = []
    stages = classify_rows(read_log(folder / "log.txt", notes), read_inp(folder / "inp.dat"),
                           notes)
    branches = []
    for stage in stages[:2]:
        h, p = branch_points(stage)
        branches.append([(a * 1000.0, b) for a, b in zip(h[1:], p[1:])])
    return branches


def write_curve(path, points, header="depth_nm,load_mN", separator=","):
    with open(path, "w", encoding="utf-8") as stream:
        if header:
            stream.write(header + "\n")
        for h, p in points:
            stream.write(f"{h:.10g}{separator}{p:.10g}\n")


def write_fit_file(folder, parameters, curve_file="measured.csv", base="base_inp.dat",
                   top=None, **tables):
    """A fit file in folder: `parameters` name -> (start, min, max) or a tie's expression; top: further items of the
    top level (formulation = ..., ...); tables: curve=..., fit=... override the entries of
    those tables (None removes one)."""
    folder = pathlib.Path(folder)
    contents = {
        "curve": {"file": curve_file, "depth": "depth_nm", "load": "load_mN", "depth_unit": "nm",
                  "load_unit": "mN"},
        "fit": {"max_evaluations": 12},
    }
    for name, table in tables.items():
        merged = dict(contents.get(name, {}))
        merged.update(table)
        contents[name] = {k: v for k, v in merged.items() if v is not None}
    lines = [f"base = {toml_value(base)}", 'out = "fit_out"',
             f"program = {toml_value(kestriva_or_name())}"]
    lines += [f"{k} = {toml_value(v)}" for k, v in (top or {}).items()]
    for name, table in contents.items():
        lines.append(f"[{name}]")
        lines += [f"{k} = {toml_value(v)}" for k, v in table.items()]
    lines.append("[parameters]")
    for name, value in parameters.items():
        if isinstance(value, str):      # a tie: the expression
            lines.append(f'"{name}" = {toml_value(value)}')
            continue
        start, low, high = value
        lines.append(f'"{name}" = {toml_value({"start": start, "min": low, "max": high})}')
    path = folder / "fit.toml"
    path.write_text("\n".join(lines) + "\n", encoding="utf-8")
    return path


def kestriva_or_name():
    """The program named in fit files; files of tests that never run it may name a missing
    one."""
    try:
        return program("KESTRIVA_EXE")
    except AssertionError:
        return "kestriva"
