"""The load program of the fit: what the instrument did to the specimen, as kestriva's stage
file runs it.

An instrument drives the load.  A load-controlled record is played back as load-controlled
stages: each cycle loads to the largest load the record reaches in it and unloads to the
lowest load of its unloading, or to lift-off where that load is below LIFTOFF_FRACTION of the
largest load (an instrument's "zero" load is the contact-detection threshold, not a held
load).  Both curves then span the same loads, so the simulated and the measured curve are
compared at the measured loads and no branch is extrapolated.  A depth-controlled record is
played back as a depth schedule to the record's deepest point of each cycle (less the depth
offset), unloading as above.

The stage file is written once per distinct text into the fit directory under a name made from
its content, so that every case of the fit names the same file and a changed program gives other
cases.
"""
import hashlib
import pathlib
from dataclasses import dataclass

import numpy as np

from post.curve_segments import LOADING, UNLOADING

LOAD, DEPTH = "load", "depth"
CONTROLS = (LOAD, DEPTH)
LIFTOFF_FRACTION = 0.02
STAGES_FOLDER = "stages"


@dataclass(frozen=True)
class Stage:
    kind: str           # LOADING or UNLOADING
    target: float       # mN (load target) or nm (depth target); None: lift-off
    unit: str           # "mN", "nm" or "" for lift-off
    steps: int

    def line(self):
        word = "load" if self.kind == LOADING else "unload"
        target = "liftoff" if self.target is None else f"{self.target:.9g} {self.unit}"
        return f"{word} {target} {self.steps}"


def peak_hold(curve, branch):
    """The hold at the top of a cycle's loading (a segment), or None."""
    for part, level, _, _ in curve.reduced.holds:
        if part.cycle == branch.cycle and level > 0.5 * float(branch.load.max()):
            return part
    return None


def peak_load(curve, branch):
    """The load a cycle's loading ends at (mN) and its standard error: the mean load of the
    hold that follows it (the instrument's set point; the error from the scatter of the hold's
    loads), else the largest bin load of the branch (a raw maximum is biased up by the noise;
    the error from the scatter of the branch's last loads)."""
    part = peak_hold(curve, branch)
    if part is not None:
        loads = curve.load[part.first:part.stop]
        return float(loads.mean()), float(loads.std(ddof=1) / np.sqrt(len(loads)))
    k = int(np.argmax(branch.load))
    tail = branch.raw_load[-max(5, int(branch.counts[k])):]
    spread = float(np.std(tail - np.poly1d(np.polyfit(np.arange(len(tail)), tail, 1))(
        np.arange(len(tail))), ddof=2)) if len(tail) > 3 else 0.0
    return float(branch.load[k]), spread / np.sqrt(max(int(branch.counts[k]), 1))


def load_program(curve, control, steps, unloading_steps, offset_nm=0.0):
    """The stages of the measured curve's cycles: the loading of a cycle to its peak load
    (load control) or its deepest point less `offset_nm` (depth control), its unloading to its
    lowest load or lift-off."""
    stages = []
    for branch in curve.branches:
        raw = branch.raw_load
        if branch.kind == LOADING:
            if control == LOAD:
                stages.append(Stage(LOADING, peak_load(curve, branch)[0], "mN", steps))
            else:
                deepest = float(branch.raw_depth.max()) * 1000.0 - offset_nm
                stages.append(Stage(LOADING, deepest, "nm", steps))
        else:
            low = float(raw.min())
            target = None if low <= LIFTOFF_FRACTION * curve.p_max else low
            stages.append(Stage(UNLOADING, target, "" if target is None else "mN",
                                unloading_steps))
    return stages


def scaled_peaks(stages, factor):
    """The program with every load target of a loading times factor: the cases that measure how
    the answer moves with the peak loads."""
    return [Stage(s.kind, s.target * factor, s.unit, s.steps)
            if s.kind == LOADING and s.unit == "mN" else s for s in stages]


def stage_text(stages, note):
    return "".join([f"# {note}\n"] + [stage.line() + "\n" for stage in stages])


def write_stage_file(folder, stages, note):
    """Writes the stage file into folder/STAGES_FOLDER under a name from its content (once) and
    returns its absolute path."""
    text = stage_text(stages, note)
    digest = hashlib.sha1(text.encode("utf-8")).hexdigest()[:12]
    path = pathlib.Path(folder).resolve() / STAGES_FOLDER / f"stages_{digest}.txt"
    if not path.exists():
        path.parent.mkdir(parents=True, exist_ok=True)
        temporary = path.with_suffix(".part")
        temporary.write_text(text, encoding="utf-8")
        temporary.replace(path)
    return path
