"""Load-controlled indentation records with known truth for the tests of the measured-curve
reader: the load follows a schedule of ramps and holds; the depth follows the loading law
P = K h² above every earlier load and an elastic power law below it,
P = P_m ((h - h_f)/(h_m - h_f))^1.5 with h_f = 0.6 h_m from the deepest point (h_m, P_m); a
hold at a load adds the creep of a creep law (none unless asked); on top come a drift rate times
the time and an offset.  Depth-controlled records follow the same laws with the depth driven at
a constant rate, the peak sample written once and the indenter retracted on after lift-off."""
from dataclasses import dataclass

import numpy as np

K = 1.6e-4          # mN/nm²: 16 mN at 316 nm
P_TOP = 16.0        # mN


@dataclass
class Truth:
    time: np.ndarray
    depth: np.ndarray       # nm, without drift, offset and noise
    load: np.ndarray        # mN, without noise
    phases: np.ndarray      # index of the schedule entry of every point
    kinds: list             # "loading", "hold" or "unloading" of every schedule entry


# Load to the top, hold, unload to a tenth, hold (the drift hold), unload to zero.
ONE_CYCLE = ((30.0, 1.0), (10.0, 1.0), (15.0, 0.1), (30.0, 0.1), (5.0, 0.0))
# Load to half, unload to a fifth, reload to the top, unload to zero.
TWO_CYCLES = ((15.0, 0.5), (10.0, 0.1), (20.0, 1.0), (15.0, 0.0))


def loading_depth(load):
    return np.sqrt(np.maximum(load, 0.0) / K)


def elastic_depth(load, h_m, p_m):
    h_f = 0.6 * h_m
    return h_f + (h_m - h_f) * np.power(np.clip(load / p_m, 0.0, 1.0), 1.0 / 1.5)


def truth(schedule=ONE_CYCLE, rate_hz=10.0, creep=0.0, creep_time=2.0):
    """The noise-free record of the schedule: (duration s, load at its end / P_TOP) pairs.
    creep: nm gained over a hold at the largest load, creep * (1 - exp(-t / creep_time))."""
    times, loads, phases, kinds = [], [], [], []
    start, level = 0.0, 0.0
    for phase, (duration, target) in enumerate(schedule):
        t = np.arange(int(round(duration * rate_hz))) / rate_hz
        times.append(start + t)
        loads.append(P_TOP * (level + (target - level) * t / duration))
        phases.append(np.full(t.size, phase))
        kinds.append("hold" if target == level else "loading" if target > level else
                     "unloading")
        start, level = start + duration, target
    time, load, phase = (np.concatenate(a) for a in (times, loads, phases))
    depth = np.empty_like(load)
    p_m = 0.0
    h_m = 0.0
    for k, p in enumerate(load):
        if p >= p_m:
            p_m, h_m = p, float(loading_depth(p))
            depth[k] = h_m
        else:
            depth[k] = elastic_depth(p, h_m, p_m)
    for k, kind in enumerate(kinds):
        at = np.flatnonzero(phase == k)
        if kind == "hold" and creep and load[at[0]] == load.max():
            gained = creep * (1.0 - np.exp(-(time[at] - time[at[0]]) / creep_time))
            depth[at] += gained
            depth[at[-1] + 1:] += gained[-1]
    return Truth(time, depth, load, phase, kinds)


def depth_controlled(h_top=300.0, rate_nm_s=5.0, unload_rate_nm_s=10.0, retract_s=5.0,
                     approach_s=0.0, rate_hz=10.0):
    """Loading at a constant depth rate to h_top (nm), P = K h²; unloading at a constant depth
    rate on the elastic law down to lift-off at h_f = 0.6 h_top; the indenter retracted on at
    zero load for retract_s.  approach_s: seconds of approach at the loading's depth rate and
    zero load before the contact at depth 0.  The peak sample (h_top) is written once, as the
    last of the loading phase; the contact and the lift-off samples (load 0) as the first of
    the loading and the last of the unloading."""
    step = 1.0 / rate_hz
    near = -rate_nm_s * step * np.arange(int(round(approach_s * rate_hz)), 0, -1)
    rise = rate_nm_s * step * np.arange(int(round(h_top / rate_nm_s * rate_hz)) + 1)
    h_f = 0.6 * h_top
    fall = h_top - unload_rate_nm_s * step * np.arange(
        1, int(round((h_top - h_f) / unload_rate_nm_s * rate_hz)) + 1)
    away = fall[-1] - unload_rate_nm_s * step * np.arange(1, int(round(retract_s * rate_hz)) + 1)
    p_top = K * h_top ** 2
    parts = ((near, np.zeros_like(near), "before the first contact"),
             (rise, K * rise ** 2, "loading"),
             (fall, p_top * ((fall - h_f) / (h_top - h_f)) ** 1.5, "unloading"),
             (away, np.zeros_like(away), "after lift-off"))
    parts = [part for part in parts if part[0].size]
    depth = np.concatenate([h for h, _, _ in parts])
    load = np.concatenate([p for _, p, _ in parts])
    phase = np.repeat(np.arange(len(parts)), [h.size for h, _, _ in parts])
    return Truth(np.arange(depth.size) * step, depth, load, phase, [k for _, _, k in parts])


def measured(true, drift=0.0, offset=0.0, load_noise=0.0, depth_noise=0.0, seed=1):
    """Depth (nm) and load (mN) as an instrument records them."""
    rng = np.random.default_rng(seed)
    depth = true.depth + offset + drift * true.time + depth_noise * rng.standard_normal(
        true.depth.size)
    load = true.load * (1.0 + load_noise * rng.standard_normal(true.load.size))
    return depth, load
