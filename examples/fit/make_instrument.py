"""Makes the instrument-like "measured" record of the fit example: kestriva on inp.dat of this
folder with the coating (material 2) values TRUE below, which no fit file holds, played back as
a load-controlled instrument records it and written as the instrument exports it.

The record: a metadata block, tab-separated columns `Time (s)`, `Depth (nm)`, `Load (µN)`
sampled at 20 Hz; loading at a constant load rate, a hold at the largest load (creep), an
unloading to a tenth of that load, a hold there (for the thermal drift) and the unloading to
the end.  The depth carries the creep of the first hold, a thermal drift of DRIFT nm/s from the
start, an offset of the depth zero of OFFSET nm and noise of 0.3 nm; the load 1 % noise (a
fixed seed).

  /usr/bin/python3 examples/fit/make_instrument.py [KESTRIVA] [OUT_TXT]

KESTRIVA defaults to the repository's build folder, OUT_TXT to instrument.txt beside this file.
"""
import os
import pathlib
import sys

import numpy as np

from make_measured import HERE, TOP, measured_points  # also puts the repository on the path
from post import inpdat, material_terms  # noqa: E402

TRUE = {"material2.yield": 4200.0, "material2.Et": 15000.0}
OFFSET = 6.0            # nm, the depth the instrument takes as zero lies this deep
DRIFT = 0.05            # nm/s
CREEP = 2.5             # nm, the depth gained over the hold at the largest load
LOAD_NOISE = 0.01       # relative
DEPTH_NOISE = 0.3       # nm
RATE_HZ = 20.0
SEED = 20261216
# The load schedule: (duration s, load at the end as a fraction of the largest load).
SCHEDULE = ((40.0, 1.0), (10.0, 1.0), (20.0, 0.1), (40.0, 0.1), (8.0, 0.0))
# kestriva's program for the curve the record plays back: dense, so that the record between
# its steps follows the model's curve (whose slope changes where surface nodes meet the
# indenter) to a small fraction of the depth noise.
PROGRAM = (("load", "15 mN", 160), ("unload", "liftoff", 60))


def true_values():
    """The inp.dat values of the example's base with the coating's TRUE terms."""
    return material_terms.apply(inpdat.read(HERE / "inp.dat"), TRUE)


def depth_at(load, p, h, power):
    """Depths at the loads between kestriva's steps, linear in load**power: exact for the
    loading of a sharp cone (P ~ h², power 1/2) and an elastic unloading (power 2/3)."""
    return np.interp(np.clip(load, 0.0, None) ** power, np.clip(p, 0.0, None) ** power, h)


def branches(kestriva):
    """The simulated loading and unloading branches: depth (nm) over load (mN), each
    with the load rising."""
    depth, load = measured_points(kestriva, TRUE, program=PROGRAM)
    deepest = int(np.argmax(depth))
    loading = (np.concatenate(([0.0], depth[:deepest + 1])),
               np.maximum.accumulate(np.concatenate(([0.0], load[:deepest + 1]))))
    h_u, p_u = depth[deepest:][::-1], np.maximum.accumulate(load[deepest:][::-1])
    return loading, (h_u, p_u)


def record(kestriva):
    """Time (s), depth (nm) and load (mN) of the record, and the largest load."""
    (h_l, p_l), (h_u, p_u) = branches(kestriva)
    p_max = float(p_l[-1])
    times, loads, phases = [], [], []
    start, level = 0.0, 0.0
    for phase, (duration, target) in enumerate(SCHEDULE):
        t = np.arange(int(round(duration * RATE_HZ))) / RATE_HZ
        times.append(start + t)
        loads.append(p_max * (level + (target - level) * t / duration))
        phases.append(np.full(t.size, phase))
        start, level = start + duration, target
    time, load, phase = (np.concatenate(a) for a in (times, loads, phases))
    depth = np.where(phase == 0, depth_at(load, p_l, h_l, 0.5), 0.0)
    hold = phase == 1
    t_hold = time[hold] - time[hold][0]
    depth[hold] = h_l[-1] + CREEP * np.log1p(t_hold) / np.log1p(SCHEDULE[1][0])
    # Unloading is elastic from the crept depth: the simulated branch shifted by the creep.
    after = phase >= 2
    depth[after] = depth_at(load[after], p_u, h_u, 2.0 / 3.0) + CREEP
    depth = depth + OFFSET + DRIFT * time
    rng = np.random.default_rng(SEED)
    depth = depth + DEPTH_NOISE * rng.standard_normal(depth.size)
    load = load * (1.0 + LOAD_NOISE * rng.standard_normal(load.size))
    return time, depth, load, p_max


def write(target, time, depth, load):
    lines = ["Indentation record export", "Instrument:\tdemonstration tester",
             "Sample:\tTiN/Ti multilayer, 6 periods", "Indenter:\tcone, half-angle 70.3°",
             "Method:\tload control, hold at maximum load, drift hold at 10 % load",
             f"Sampling rate:\t{RATE_HZ:g} Hz", f"Points:\t{time.size}", "",
             "Time (s)\tDepth (nm)\tLoad (µN)"]
    lines += [f"{t:.3f}\t{h:.3f}\t{p * 1000.0:.3f}" for t, h, p in zip(time, depth, load)]
    pathlib.Path(target).write_text("\n".join(lines) + "\n", encoding="utf-8")


def main(argv):
    kestriva = os.path.abspath(argv[1]) if len(argv) > 1 else \
        str(TOP / "build" / "kestriva" / "kestriva")
    target = pathlib.Path(argv[2]) if len(argv) > 2 else HERE / "instrument.txt"
    time, depth, load, p_max = record(kestriva)
    write(target, time, depth, load)
    values = true_values()
    print(f"{target}: {time.size} points, largest load {p_max:.4g} mN; coating "
          + ", ".join(f"{k} = {v:g}" for k, v in TRUE.items())
          + f" (eps1 = {values['material2.eps1']:.6g}, sig1 = {values['material2.sig1']:g}, "
          f"sig2 = {values['material2.sig2']:.6g}); depth offset {OFFSET:g} nm, drift "
          f"{DRIFT:g} nm/s")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
