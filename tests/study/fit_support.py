"""Fixtures of the fit tests: the built kestriva, a tiny specimen that runs in a fraction of a
second, direct runs of kestriva for the "measured" curves, and fit files."""
import pathlib
import subprocess

import numpy as np

from study_fixtures import TOP, program, toml_value
from post.kestriva_files import depth_um, load_mN, read_log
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


# The program of the direct runs that stand for measurements: more steps than a fit runs.
DIRECT_PROGRAM = (("load", "300 nm", 24), ("unload", "liftoff", 16))


def direct_curve(values, folder, program=DIRECT_PROGRAM, options=("--formulation",
                                                                  "axisymmetric")):
    """Depths (nm) and loads (mN) at the ends of the steps of a direct run of kestriva on a
    stage program, by stage: lists of (depth, load)."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    inpdat.write(values, folder / "inp.dat")
    (folder / "stages.txt").write_text("".join(f"{kind} {target} {steps}\n"
                                               for kind, target, steps in program))
    subprocess.run([program_path(), *options, "--stages", "stages.txt"], cwd=folder,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True,
                   timeout=300)
    rows = read_log(folder / "log.txt", [])
    branches, first = [], 0
    for _, _, steps in program:
        branches.append([(depth_um(r.values) * 1000.0, load_mN(r.values))
                         for r in rows[first:first + steps]])
        first += steps
    return branches


def program_path():
    return program("KESTRIVA_EXE")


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


def instrument_record(path, branches, offset=0.0, drift=0.0, load_noise=0.0, depth_noise=0.0,
                      rate_hz=10.0, seed=3):
    """A load-controlled record made of a direct run's branches (lists of (depth nm, load mN)),
    written as an instrument exports it (tab-separated Time (s), Depth (nm), Load (uN) under
    a metadata line): loading in 30 s, a hold of 5 s at the top, unloading to a tenth in 10 s,
    a drift hold of 20 s there, unloading to zero in 5 s.  On the depth: the offset of the
    zero (nm), the drift (nm/s) and noise; on the load, relative noise."""
    loading, unloading = (np.array(b, dtype=float) for b in branches)
    h_l = np.concatenate(([0.0], loading[:, 0]))
    p_l = np.maximum.accumulate(np.concatenate(([0.0], loading[:, 1])))
    h_u = np.concatenate((loading[-1:, 0], unloading[:, 0]))[::-1]
    p_u = np.maximum.accumulate(np.clip(np.concatenate((loading[-1:, 1], unloading[:, 1])),
                                        0.0, None)[::-1])
    top = float(p_l[-1])
    schedule = ((30.0, 1.0), (5.0, 1.0), (10.0, 0.1), (20.0, 0.1), (5.0, 0.0))
    times, loads, depths, start, level = [], [], [], 0.0, 0.0
    for phase, (duration, target) in enumerate(schedule):
        t = np.arange(int(round(duration * rate_hz))) / rate_hz
        load = top * (level + (target - level) * t / duration)
        # Between the run's steps the depth is linear in P^(1/2) while loading (a sharp cone)
        # and in P^(2/3) while unloading (an elastic unloading).
        depths.append(np.interp(load ** 0.5, p_l ** 0.5, h_l) if phase == 0 else
                      np.full(t.size, h_l[-1]) if phase == 1 else
                      np.interp(load ** (2.0 / 3.0), p_u ** (2.0 / 3.0), h_u))
        times.append(start + t)
        loads.append(load)
        start, level = start + duration, target
    time, depth, load = (np.concatenate(a) for a in (times, depths, loads))
    rng = np.random.default_rng(seed)
    depth = depth + offset + drift * time + depth_noise * rng.standard_normal(time.size)
    load = load * (1.0 + load_noise * rng.standard_normal(time.size))
    lines = ["Test record", "", "Time (s)\tDepth (nm)\tLoad (uN)"]
    lines += [f"{t:.2f}\t{h:.4f}\t{p * 1000.0:.4f}" for t, h, p in zip(time, depth, load)]
    pathlib.Path(path).write_text("\n".join(lines) + "\n", encoding="utf-8")
