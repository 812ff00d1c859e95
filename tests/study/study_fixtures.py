"""Shared pieces of the study tests: the built programs, a tiny indentation input, study files,
the study command in a child process, and direct runs of kestriva as the truth to compare
with."""
import csv
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

TOP = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(TOP))

from post import inpdat  # noqa: E402

EXAMPLE_INP = TOP / "examples" / "indentation" / "inp.dat"

# The indentation example on a grid of a few elements across, one loading and one unloading
# stage of six steps: a run takes well under a second.
TINY = {"nPeriod": 2, "nyLayer1": 2, "nyLayer2": 2, "Width": 0.003, "nx": 8, "nxFine": 5,
        "fineFrac": 0.5, "nLoad": 2, "nStep": 6, "kUnload": 3, "dLoad.1": 0.0003,
        "dLoad.2": -0.0003}


def program(variable):
    """The built program named by the environment variable; the test fails without it."""
    path = os.environ.get(variable)
    if not path or not os.path.isfile(path):
        raise AssertionError(f"{variable} does not name a built program ({path!r}); run the "
                             "tests through CTest after building")
    return path


def tiny_values():
    values = inpdat.read(EXAMPLE_INP)
    values.update(TINY)
    return inpdat.complete(values)


def toml_value(value):
    if isinstance(value, str):
        return '"' + value.replace("\\", "\\\\").replace('"', '\\"') + '"'
    if isinstance(value, list):
        return "[" + ", ".join(toml_value(v) for v in value) + "]"
    if isinstance(value, dict):
        return "{" + ", ".join(f"{k} = {toml_value(v)}" for k, v in value.items()) + "}"
    if isinstance(value, bool):
        return "true" if value else "false"
    return repr(value)


def write_study(path, program, base, out, vary, programs=None, extra=None):
    """Writes a study file; vary maps names to lists or range tables."""
    lines = [f"program = {toml_value(program)}"]
    if isinstance(base, dict):
        pass
    else:
        lines.append(f"base = {toml_value(str(base))}")
    lines.append(f"out = {toml_value(str(out))}")
    for key, value in (extra or {}).items():
        lines.append(f"{key} = {toml_value(value)}")
    if isinstance(base, dict):
        lines.append("[base]")
        lines += [f"{toml_value(k)} = {toml_value(v)}" for k, v in base.items()]
    lines.append("[vary]")
    lines += [f"{toml_value(k)} = {toml_value(v)}" for k, v in vary.items()]
    if programs:
        lines.append("[programs]")
        lines += [f"{k} = {toml_value(str(v))}" for k, v in programs.items()]
    pathlib.Path(path).write_text("\n".join(lines) + "\n")
    return path


def child_environment(env=None):
    """The environment of a child interpreter that imports the project's packages."""
    environment = dict(os.environ if env is None else env)
    environment["PYTHONPATH"] = str(TOP)
    return environment


def study(*args, env=None, check=True):
    """`python3 -m study ARGS` in a child process; returns the finished process."""
    done = subprocess.run([sys.executable, "-m", "study", *map(str, args)], cwd=TOP,
                          env=child_environment(env), capture_output=True, text=True,
                          timeout=900)
    if check and done.returncode != 0:
        raise AssertionError(f"study {' '.join(map(str, args))} ended with status "
                             f"{done.returncode}:\n{done.stdout}\n{done.stderr}")
    return done


def read_results(study_dir):
    """The rows of results.csv as the study package reads them back (names without units,
    lengths in mm), every value as its text."""
    from study import results

    frame = results.read(pathlib.Path(study_dir) / "results.csv", dtype=str,
                         keep_default_na=False)
    return [{name: value if isinstance(value, str) else repr(value)
             for name, value in row.items()} for row in frame.to_dict("records")]


def direct_kestriva(exe, inp_text):
    """Runs kestriva on the run description in a directory of its own and post-processes it
    as a user would; returns the directory (the caller removes it), the exit status, the
    console output and the values a study reports for the run."""
    from post.indentation import process_run

    folder = pathlib.Path(tempfile.mkdtemp(prefix="direct_"))
    (folder / "inp.dat").write_text(inp_text)
    done = subprocess.run([exe], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=300)
    values = {}
    if done.returncode == 0:
        process_run(str(folder), str(folder / "post"), echo=lambda *a: None)
        with open(folder / "post" / "curve.csv", newline="") as stream:
            rows = list(csv.DictReader(stream))
        for stage in sorted({int(r["stage"]) for r in rows if r["branch"] == "loading"}):
            branch = [r for r in rows if r["branch"] == "loading" and int(r["stage"]) == stage]
            deepest = max(branch, key=lambda r: float(r["depth_um"]))
            values[f"P_max_mN.{stage}"] = max(float(r["load_mN"]) for r in branch)
            values[f"h_max_um.{stage}"] = float(deepest["depth_um"])
            values[f"A_um2.{stage}"] = float(deepest["contact_area_mm2"]) * 1e6
        values["unsettled"] = sum(int(r["unsettled"]) for r in rows)
        with open(folder / "post" / "oliver_pharr.csv", newline="") as stream:
            for row in csv.DictReader(stream):
                values[f"H_GPa.{row['stage']}"] = float(row["H_GPa"] or "nan")
                values[f"E_r_GPa.{row['stage']}"] = float(row["E_r_GPa"] or "nan")
    return folder, done, values


def remove(folder):
    shutil.rmtree(folder, ignore_errors=True)


class TinyKestrivaCase(unittest.TestCase):
    """Tests on studies of the tiny indentation input: the program, a temporary root folder and
    the base "inp.dat" in it."""

    @classmethod
    def setUpClass(cls):
        cls.exe = program("KESTRIVA_EXE")
        cls.root = pathlib.Path(tempfile.mkdtemp(prefix="study_test_"))
        cls.base = cls.root / "base.inp.dat"
        inpdat.write(tiny_values(), cls.base)

    @classmethod
    def tearDownClass(cls):
        remove(cls.root)
