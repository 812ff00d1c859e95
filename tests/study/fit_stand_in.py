"""A closed-form stand-in of kestriva for the fit tests: the load program of the case's stage
file played on a known law, written as kestriva writes its log, and instrument-like records made
from the same law.  The tests then know every true value.

Law (depth h in um, load P in mN): loading P = C h² with C = C0 (yield/Y0)^0.8 (1 + Et/T0)^0.3,
unloading elastic from (h_max, P_max): P = P_max ((h - h_f)/(h_max - h_f))^1.5 with the final
depth h_f = h_max (1 - 20 yield/E).  The loading fixes a combination of both values, the
unloading the yield stress: both are determined.
"""
import json
import math
import pathlib
import re

import numpy as np

from post.fixed_fields import format_e

C0, Y0, T0, MODULUS = 30.0, 4200.0, 15000.0, 450000.0
MIRROR = 5000.0
TRUE = {"material2.yield": 4200.0, "material2.Et": 15000.0}
LOG_HEADER = "  dH,        Load,mN        mStress,MPa  F,mm2 "
ASTERISKS = " " + "*" * 47 + " "


def yield_stress(values):
    """The yield stress the law sees; with "mirror" in the values, a law that cannot tell a
    yield stress from its mirror image about MIRROR (two coatings with one curve)."""
    stress = values["material2.yield"]
    return MIRROR - abs(stress - MIRROR) if values.get("mirror") else stress


def curvature(values):
    return C0 * (yield_stress(values) / Y0) ** 0.8 * (1.0 + values["material2.Et"] / T0) ** 0.3


def final_ratio(values):
    return 1.0 - 20.0 * yield_stress(values) / MODULUS


def unloading_depth(load, h_max, p_max, ratio):
    h_f = ratio * h_max
    return h_f + (h_max - h_f) * (np.clip(load, 0.0, None) / p_max) ** (1.0 / 1.5)


def unloading_load(depth, h_max, p_max, ratio):
    h_f = ratio * h_max
    return p_max * (np.clip(depth - h_f, 0.0, None) / (h_max - h_f)) ** 1.5


def read_stages(path):
    """(kind, target, unit, steps) of each line of a stage file."""
    stages = []
    for line in pathlib.Path(path).read_text().splitlines():
        line = line.split("#")[0].strip()
        if not line:
            continue
        words = line.split()
        if words[1] == "liftoff":
            stages.append((words[0], None, "", int(words[2])))
        else:
            stages.append((words[0], float(words[1]), words[2], int(words[3])))
    return stages


def play(values, stages):
    """(depth um, load mN) at the end of every step of the stages: one load-unload cycle."""
    c, ratio = curvature(values), final_ratio(values)
    h, p, peak = 0.0, 0.0, None
    points = []
    for kind, target, unit, steps in stages:
        if kind == "load":
            goal = target if unit == "mN" else c * (target / 1000.0) ** 2
            for k in range(1, steps + 1):
                p = (goal * k) / steps
                h = math.sqrt(p / c)
                points.append((h, p))
            peak = (h, p)
        else:
            goal = 0.0 if target is None else target
            start = p
            for k in range(1, steps + 1):
                p = start + (goal - start) * k / steps
                h = float(unloading_depth(p, peak[0], peak[1], ratio))
                points.append((h, p))
    return points


def write_log(folder, points):
    rows = []
    for h, p in points:
        values = (h / 1000.0, -p, 0.0, 0.0, 0.0, 0.0)
        rows.append("".join(" " + format_e(v, 13, 6) for v in values))
    lines = [ASTERISKS, "          Testing of  multi layers materials     ", " stand-in",
             ASTERISKS, LOG_HEADER] + rows + [ASTERISKS]
    (pathlib.Path(folder) / "log.txt").write_text("".join(line + "\n" for line in lines))


class StandInRunner:
    """run_cases as the fit calls it: each case runs the stand-in law on the stage file of the
    options and writes its log into a case folder."""

    def __init__(self, fail=None, mirror=False):
        self.calls = []
        self.options = []
        self.fail = fail            # callable(values) -> message of a refused case, or None
        self.mirror = mirror        # the law of two coatings with one curve

    def __call__(self, out_dir, program, base, cases, **options):
        self.calls.append(cases)
        run_options = options.get("options") or {}
        self.options.append(run_options)
        records = []
        for number, case in enumerate(cases):
            values = dict(TRUE, **case, mirror=self.mirror)
            key = "h" + re.sub(r"[^0-9a-z]", "", json.dumps(sorted(case.items())).lower())[:40]
            key = f"{key}_{abs(hash(tuple(sorted(case.items())))) % 10**12}"
            folder = pathlib.Path(out_dir) / key
            folder.mkdir(parents=True, exist_ok=True)
            problem = self.fail(values) if self.fail else None
            if problem is None:
                write_log(folder, play(values, read_stages(run_options["stages"])))
            records.append({"hash": key, "dir": folder,
                            "status": "failed" if problem else "ok",
                            "exit_code": 1 if problem else 0, "message": problem or "",
                            "run_time": 0.0, "outputs": {}})
        return records


def write_record(path, values=TRUE, offset=6.0, drift=0.05, creep=2.5, noise=0.01, seed=1,
                 p_max=3.0, rate_hz=5.0, depth_noise=0.3, unloaded=True):
    """An instrument-like load-controlled record of the stand-in law: loading at a constant load
    rate for 40 s, a hold of 10 s at the largest load gaining `creep` nm, an unloading to a
    tenth in 20 s, a drift hold there of 40 s and the unloading to zero in 8 s; the depth zero
    `offset` nm deep, a thermal drift of `drift` nm/s, relative load noise `noise`, depth noise
    `depth_noise` nm; `unloaded` False: the loading and the top hold alone.  Columns Time (s),
    Depth (nm), Load (mN), tab-separated."""
    rng = np.random.default_rng(seed)
    c, ratio = curvature(values), final_ratio(values)
    h_max = math.sqrt(p_max / c)
    schedule = ((40.0, 1.0), (10.0, 1.0), (20.0, 0.1), (40.0, 0.1), (8.0, 0.0))
    if not unloaded:
        schedule = schedule[:2]
    times, loads, depths = [], [], []
    t0, level, held = 0.0, 0.0, 0.0
    for phase, (duration, target) in enumerate(schedule):
        t = np.arange(1, int(round(duration * rate_hz)) + 1) / rate_hz
        load = level + (target - level) * t / duration
        if phase == 0:
            depth = np.sqrt(load * p_max / c)
        elif phase == 1:
            gained = (1.0 - np.exp(-t / 3.0)) / (1.0 - math.exp(-duration / 3.0))
            depth = h_max + creep / 1000.0 * gained
            held = creep / 1000.0
        else:
            depth = unloading_depth(load * p_max, h_max, p_max, ratio) + held
        times.append(t0 + t)
        loads.append(load * p_max)
        depths.append(depth * 1000.0)
        t0, level = t0 + duration, target
    time = np.concatenate([[0.0]] + times)
    load = np.concatenate([[0.0]] + loads)
    depth = np.concatenate([[0.0]] + depths)
    measured_depth = depth + offset + drift * time + rng.normal(0.0, depth_noise, len(time))
    measured_load = load * (1.0 + rng.normal(0.0, noise, len(time)))
    lines = ["Time (s)\tDepth (nm)\tLoad (mN)"]
    lines += [f"{t:.3f}\t{h:.4f}\t{p:.6f}" for t, h, p in zip(time, measured_depth,
                                                             measured_load)]
    pathlib.Path(path).write_text("\n".join(lines) + "\n")
    return path
