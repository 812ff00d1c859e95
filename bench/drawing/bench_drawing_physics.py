"""Benchmark of the drawing step against its physics (not a test: it prints tables).

  PYTHONPATH=. /usr/bin/python3 bench/drawing/bench_drawing_physics.py [SECTION ...]
      [--host PROGRAM] [--lib LIB] [--large]

Sections (all when none is named):
  convergence   the drawing example on meshes of 6 to 32 radial cells (48 with --large), on
                both back ends: elements, drawing stress res1, exit strain at the axis, mid-radius
                and surface over ln(A0/A1), status, iterations, processor time of the step; the
                largest difference of res1 and of the exit strain profile to the mesh twice as
                fine (inside 0.8 and 0.9 of the radius, and at every radius); leakage through
                the die,
                volume lost between the entry and exit planes, spread of the entry speed.
  upper-bound   perfectly plastic bar, reductions 10-30 %, half-angles 4-12 degrees, friction
                factor 0 and 0.1, against the upper bound of the spherical velocity field for the
                same effective friction (the friction stress the flow felt over the shear flow
                stress, weighted by sliding power); the optimum half-angle of each reduction
                (4-16 degrees, the vertex of the parabola through the lowest drawing stress and
                its neighbours) against the upper bound's at the same effective friction.
  friction      the example at friction factors 0, 0.05, 0.1, 0.2: drawing stress and exit
                strain profile.
  shape         frictionless dies of shape factor 0.2 to 5.3: the exit strain at surface and
                axis over the homogeneous strain.
  energy        no heat exchange with die and air: the flux-weighted mean temperature rise of
                the drawn bar against the drawing work over rho c.
Every step runs through the host program; processor times are those of the child process.
"""
import argparse
import dataclasses
import math
import os
import resource
import sys
import tempfile
from typing import Optional

import numpy as np
from scipy.optimize import minimize_scalar

import drawing
import plovar_io
from drawing import balance
from drawing.burst import shape_factor
from drawing.cli import DEFAULT_HOST, DEFAULT_LIB

SQRT3 = math.sqrt(3.0)


def cpu_children() -> float:
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


@dataclasses.dataclass
class Step:
    inp: plovar_io.SolverInput
    out: plovar_io.SolverOutput
    cpu_s: float
    iterations: int


def run(p: drawing.Process, nr: int, args, solver: Optional[str] = None) -> Step:
    inp = drawing.build(p, nr)
    with tempfile.TemporaryDirectory(prefix="bench_drawing_") as directory:
        before = cpu_children()
        out = plovar_io.run(inp, directory, "PLOVAR", 0, host=args.host, lib=args.lib,
                            timeout=3600, solver=solver)
        spent = cpu_children() - before
        iterations = drawing.iterations(directory)
    return Step(inp, out, spent, iterations)


def homogeneous(p: drawing.Process) -> float:
    return 2.0 * math.log(p.r0 / p.r1)


def exit_profile(p: drawing.Process, out):
    """Radius (mm) and equivalent exit strain over ln(A0/A1) of the exit-plane nodes."""
    coord = np.asarray(out.coord)
    nodes = [i for i in range(out.nnod) if out.kode[i] == 10]
    nodes.sort(key=lambda i: coord[i, 0])
    return coord[nodes, 0], np.asarray(out.epi)[nodes] / SQRT3 / homogeneous(p)


def avitzur(p: drawing.Process, m: float) -> float:
    """Upper bound of the drawing stress over the tensile flow stress (spherical velocity
    field, conical die, land of length L, constant friction factor m): 2 f(a) ln(R0/R1)
    + (2/sqrt3)(a/sin^2 a - cot a) + (2m/sqrt3)(cot a ln(R0/R1) + L/R1)."""
    a = p.alpha
    s2 = math.sin(a) ** 2
    q = math.sqrt(1.0 - 11.0 / 12.0 * s2)
    f = (1.0 - math.cos(a) * q + math.log((1.0 + math.sqrt(11.0 / 12.0))
                                          / (math.sqrt(11.0 / 12.0) * math.cos(a) + q))
         / math.sqrt(132.0)) / s2
    log_r = math.log(p.r0 / p.r1)
    return (2.0 * f * log_r + 2.0 / SQRT3 * (a / s2 - 1.0 / math.tan(a))
            + 2.0 * m / SQRT3 * (log_r / math.tan(a) + p.land / p.r1))


def effective_friction(step: Step, p: drawing.Process) -> float:
    """The friction stress the flow felt over the shear flow stress, weighted by the sliding
    power over the die's surface: each die side's nodes with their surface shares (L r/6 at the
    corners, L (ra + rb)/3 at the mid-side node), the law's stress at the compressive normal
    stress on the side."""
    out = step.out
    coord, vel = np.asarray(out.coord), np.asarray(out.vel)
    z_in, _, z_land, _ = p.levels()
    felt = full = 0.0
    for a, m, b in balance.outer_sides(step.inp):
        if not (z_in - 1e-9 <= coord[m, 1] <= z_land + 1e-9) or coord[m, 0] == 0.0:
            continue
        t = coord[b] - coord[a]
        length = math.hypot(t[0], t[1])
        n = np.array([t[1], -t[0]]) / length
        shares = (length * coord[a, 0] / 6.0, length * (coord[a, 0] + coord[b, 0]) / 3.0,
                  length * coord[b, 0] / 6.0)
        for node, share in zip((a, m, b), shares):
            normal = (n[0] ** 2 * out.s11[node] + 2.0 * n[0] * n[1] * out.s12[node]
                      + n[1] ** 2 * out.s22[node])
            pressure = max(0.0, -normal)
            k = out.sigi[node]
            tau = p.fric * k * (1.0 - math.exp(-float(np.float32(0.722)) * pressure / k))
            weight = share * math.hypot(*vel[node])
            felt += tau * weight
            full += k * weight
    return felt / full if full > 0.0 else 0.0


def perfectly_plastic(**changes) -> drawing.Process:
    """Law 201 with c4 = 0: the shear flow stress c1/sqrt3, the tensile flow stress c1."""
    return drawing.Process(law=201, c1=500.0, c4=0.0, c5=1.0, **changes)


def with_reduction(p: drawing.Process, reduction_pct: float) -> drawing.Process:
    return dataclasses.replace(p, r1=p.r0 * math.sqrt(1.0 - reduction_pct / 100.0))


def table(header, rows):
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()


def profile_difference(coarse, fine, p):
    """Largest relative difference of the coarse exit profile to the fine one at the coarse
    nodes: inside 0.8 and 0.9 of the radius, and at every radius."""
    r, e = exit_profile(p, coarse.out)
    rf, ef = exit_profile(p, fine.out)
    diff = np.abs(e / np.interp(r, rf, ef) - 1.0)
    return tuple(float(diff[r <= f * r[-1]].max()) for f in (0.8, 0.9, 1.0))


def convergence(args):
    p = drawing.Process()
    meshes = [6, 8, 12, 16, 24, 32] + ([48] if args.large else [])
    print(f"## Convergence: the drawing example ({p.r0:g} -> {p.r1:g} mm, {p.alpha_deg:g} deg, "
          f"friction factor {p.fric:g}, law {p.law}), ln(A0/A1) = {homogeneous(p):.4f}\n")
    steps = {}
    for nr in meshes:
        for solver in ("progon", "sparse"):
            steps[nr, solver] = run(p, nr, args, solver)
            sys.stderr.write(f"nr {nr} {solver}: {steps[nr, solver].out.res1:.2f} MPa, "
                             f"{steps[nr, solver].cpu_s:.1f} s\n")
    rows = []
    for nr in meshes:
        s = steps[nr, "sparse"]
        r, e = exit_profile(p, s.out)
        mid = float(np.interp(r[-1] / 2.0, r, e))
        peak = int(np.argmax(e))
        row = [str(nr), str(s.inp.nel), f"{steps[nr, 'progon'].out.res1:.2f}",
               f"{s.out.res1:.2f}", f"{e[0]:.3f} / {mid:.3f} / {e[-1]:.3f}",
               f"{e[peak]:.3f} ({r[peak] / r[-1]:.3f})",
               f"{steps[nr, 'progon'].out.status}, {steps[nr, 'progon'].iterations} / "
               f"{s.out.status}, {s.iterations}",
               f"{steps[nr, 'progon'].cpu_s:.2f} / {s.cpu_s:.2f}"]
        fine = steps.get((2 * nr, "sparse"))
        if fine is not None:
            row += [f"{100 * (s.out.res1 / fine.out.res1 - 1):+.2f}",
                    " / ".join(f"{100 * d:.1f}" for d in profile_difference(s, fine, p))]
        else:
            row += ["", ""]
        die_alone = (balance.surface_fluxes(s.inp, s.out, p)["die"]
                     / balance.plane_flux(s.out.coord, s.out.vel, 0.0))
        row += [f"{100 * balance.leakage(s.inp, s.out, p):.4f} ({100 * die_alone:.3f})",
                f"{100 * balance.volume_loss(s.out, p):+.3f}",
                f"{100 * balance.entry_spread(s.out):.3f}"]
        rows.append(row)
    table(["nr", "elements", "res1 MPa (progon)", "res1 MPa (sparse)",
           "exit strain axis / mid / surface (÷ ln(A0/A1))", "largest (at r/R)",
           "status, iterations (progon / sparse)", "CPU s (progon / sparse)",
           "res1 vs 2 nr %", "strain profile vs 2 nr % (r ≤ 0.8 R / 0.9 R / all r)",
           "leakage % (die sides alone)", "volume lost %", "entry speed spread %"], rows)


def upper_bound(args):
    nr = drawing.DEFAULT_NR
    print(f"## Upper bound: perfectly plastic bar (tensile flow stress 500 MPa), mesh of {nr} "
          "radial cells, land 0.2 R1\n")
    rows = []
    for reduction in (10.0, 20.0, 30.0):
        for alpha in (4.0, 6.0, 8.0, 10.0, 12.0):
            for fric in (0.0, 0.1):
                p = with_reduction(perfectly_plastic(alpha_deg=alpha, fric=fric), reduction)
                s = run(p, nr, args)
                m = effective_friction(s, p)
                bound = 500.0 * avitzur(p, m)
                rows.append([f"{reduction:g}", f"{alpha:g}", f"{fric:g}", f"{m:.4f}",
                             f"{s.out.res1:.1f}", f"{bound:.1f}",
                             f"{s.out.res1 / bound:.3f}", s.out.status])
    table(["reduction %", "half-angle deg", "fric", "effective m", "res1 MPa",
           "upper bound MPa", "res1 / bound", "status"], rows)
    print("Optimum half-angle, friction factor 0.1:\n")
    rows = []
    angles = np.arange(4.0, 16.5, 1.0)
    for reduction in (10.0, 20.0, 30.0):
        stresses, frictions = [], []
        for alpha in angles:
            p = with_reduction(perfectly_plastic(alpha_deg=float(alpha), fric=0.1), reduction)
            s = run(p, nr, args)
            stresses.append(s.out.res1)
            frictions.append(effective_friction(s, p))
        k = int(np.argmin(stresses))
        k = min(max(k, 1), len(angles) - 2)
        c = np.polyfit(angles[k - 1:k + 2], stresses[k - 1:k + 2], 2)
        optimum = -c[1] / (2.0 * c[0])
        m = float(np.interp(optimum, angles, frictions))
        base = with_reduction(perfectly_plastic(fric=0.1), reduction)
        bound = minimize_scalar(
            lambda a: avitzur(dataclasses.replace(base, alpha_deg=a), m), bounds=(1.0, 30.0),
            method="bounded")
        rows.append([f"{reduction:g}", f"{optimum:.2f}", f"{np.polyval(c, optimum):.1f}",
                     f"{m:.4f}", f"{bound.x:.2f}", f"{500.0 * bound.fun:.1f}",
                     f"{optimum - bound.x:+.2f}"])
    table(["reduction %", "optimum deg", "res1 there MPa", "effective m", "bound's optimum deg",
           "bound there MPa", "difference deg"], rows)


def friction(args):
    nr = drawing.DEFAULT_NR
    print(f"## Friction: the drawing example on {nr} radial cells\n")
    rows = []
    for fric in (0.0, 0.05, 0.1, 0.2):
        p = drawing.Process(fric=fric)
        s = run(p, nr, args)
        r, e = exit_profile(p, s.out)
        rows.append([f"{fric:g}", f"{effective_friction(s, p):.4f}", f"{s.out.res1:.1f}",
                     f"{e[0]:.3f}", f"{float(np.interp(r[-1] / 2, r, e)):.3f}",
                     f"{float(np.interp(0.9 * r[-1], r, e)):.3f}", f"{e.max():.3f}",
                     f"{e[-1]:.3f}", s.out.status])
    table(["fric", "effective m", "res1 MPa", "axis", "r = R/2", "r = 0.9 R", "largest",
           "surface", "status"], rows)


def shape(args):
    nr = drawing.DEFAULT_NR
    print(f"## Shape factor: frictionless dies, {nr} radial cells\n")
    rows = []
    for alpha, reduction in ((1.0, 30.0), (4.0, 30.0), (8.0, 30.0), (8.0, 20.0),
                             (12.0, 10.0), (16.0, 10.0)):
        p = with_reduction(drawing.Process(fric=0.0, alpha_deg=alpha), reduction)
        s = run(p, nr, args)
        r, e = exit_profile(p, s.out)
        delta = shape_factor(alpha, reduction / 100.0)
        rows.append([f"{alpha:g}", f"{reduction:g}", f"{delta:.2f}", f"{e.min():.3f}",
                     f"{e[0]:.3f}", f"{float(np.interp(0.9 * r[-1], r, e)):.3f}",
                     f"{e[-1]:.3f}", s.out.status])
    table(["half-angle deg", "reduction %", "Δ", "smallest", "axis", "r = 0.9 R", "surface",
           "status"], rows)


def energy(args):
    nr = drawing.DEFAULT_NR
    print(f"## Energy: no heat to die or air, {nr} radial cells\n")
    rows = []
    for fric in (0.0, 0.1):
        p = drawing.Process(fric=fric, h_die=0.0, h_air=0.0)
        s = run(p, nr, args)
        rise = balance.exit_mean(s.out, p, np.asarray(s.out.temp) - p.t_entry)
        work = s.out.res1 * 1e6 / (p.density * p.capacity)
        rows.append([f"{fric:g}", f"{s.out.res1:.1f}", f"{work:.3f}", f"{rise:.3f}",
                     f"{100 * (rise / work - 1):+.2f}", s.out.status])
    table(["fric", "res1 MPa", "res1 / (rho c) K", "mean exit rise K", "difference %",
           "status"], rows)


SECTIONS = {"convergence": convergence, "upper-bound": upper_bound, "friction": friction,
            "shape": shape, "energy": energy}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("sections", nargs="*", choices=[[]] + list(SECTIONS),
                        help="sections to run (default: all)")
    parser.add_argument("--host", default=DEFAULT_HOST)
    parser.add_argument("--lib", default=DEFAULT_LIB)
    parser.add_argument("--large", action="store_true", help="add the mesh of 48 radial cells")
    args = parser.parse_args()
    for name in args.sections or list(SECTIONS):
        SECTIONS[name](args)


if __name__ == "__main__":
    main()
