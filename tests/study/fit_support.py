"""Fixtures of the fit tests: the built kestriva, a tiny specimen that runs in a fraction of a
second, direct runs of kestriva for the "measured" curves, and fit files."""
import pathlib
import subprocess

import numpy as np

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
    p_u = np.maximum.accumulate(np.concatenate((loading[-1:, 1], unloading[:, 1]))[::-1])
    top = float(p_l[-1])
    schedule = ((30.0, 1.0), (5.0, 1.0), (10.0, 0.1), (20.0, 0.1), (5.0, 0.0))
    times, loads, depths, start, level = [], [], [], 0.0, 0.0
    for phase, (duration, target) in enumerate(schedule):
        t = np.arange(int(round(duration * rate_hz))) / rate_hz
        load = top * (level + (target - level) * t / duration)
        depths.append(np.interp(load, p_l, h_l) if phase == 0 else
                      np.full(t.size, h_l[-1]) if phase == 1 else np.interp(load, p_u, h_u))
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
