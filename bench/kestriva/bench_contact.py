"""Benchmark of the axisymmetric contact of kestriva (not a test: it prints figures).

A homogeneous elastic-perfectly plastic specimen 1 mm wide and 1 mm deep (grid B of the
README's closed-form table: 10 periods of 0.05 + 0.05 mm, the top two with 8 rows per
sublayer, 51 columns of which 31 fine next to the axis, adaptK = -0.4), E = 200 GPa, nu = 0.3,
cone of 70.3 degrees, loaded to a depth of 15 um (contact radius about 50 um, a twentieth of
the specimen) for E/sigma_y = 20, 50, 100, 200, 500. For each ratio:

- the loads of runs of 8, 16 and 32 steps at the depths of the 8-step run (the finer runs
  interpolated linearly in h^2): the largest relative difference (goal: 0.5 %);
- C = P / h^2 of the 32-step run at 15 um against Pi_1 of Dao et al. (2001, Acta Mater. 49,
  3899): C / sigma_0.033 = -1.131 ln(x)^3 + 13.635 ln(x)^2 - 30.594 ln(x) + 29.267 with
  x = E* / sigma_0.033, E* = E / (1 - nu^2), sigma_0.033 = sigma_y for a perfectly plastic
  solid (goal: within 5 %);
- hc / h, the contact depth over the depth, hc = a / tan(alpha) with the contact radius a of
  the log (F = pi a^2); above 1 the surface piles up;
- and the processor time of the shipped example (examples/indentation/inp.dat) in the
  axisymmetric formulation, with --baseline also for another build of kestriva (goal: at most
  twice the time before the contact on the deformed surface).

With --friction MU the specimen runs use Coulomb friction of the indenter surface, with
--plasticity incremental J2 flow with radial return instead of deformation theory; --hardening
gives the solid a linear hardening (Et = E / 100 beyond the yield point), whose flow stress at
the plastic strain 0.033 is then the representative stress of Pi_1; --grid F halves the fine
row and column spacing (the mesh check of C); --repeat 0 leaves out the timing of the example.

  python3 bench/kestriva/bench_contact.py [--kestriva build/kestriva/kestriva]
      [--baseline OTHER_KESTRIVA] [--ratios 20 50 100 200 500] [--steps 8 16 32]
      [--friction MU] [--plasticity deformation|incremental] [--hardening] [--grid B|F]
      [--repeat 3]
"""
import argparse
import math
import os
import pathlib
import resource
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
E = 200000.0            # MPa
NU = 0.3
ALPHA_DEG = 70.3
DEPTH = 0.015           # mm
TAN_ALPHA = math.tan(math.radians(ALPHA_DEG))

# The lines of inp.dat, grid B with the material and the stages filled in by run_description.
TEMPLATE = """ homogeneous elastic-perfectly plastic half-space, grid B
 lengths in mm, stresses in MPa
 ---- geometry
0.05     hLayer1
0.05     hLayer2
10       nPeriod
1.0      Width
{ny}        nyLayer1
{ny}        nyLayer2
{nx}       nx
{nx_fine}       nxFine
0.2      fineFrac
 ---- grading
-0.4     adaptK
 ---- indenter
{alpha}  alpha
 ---- materials
 ----
 ---- material 1
{nu}     nu
{eps1}   eps1
{sig}    sig1
1.0      eps2
{sig2}   sig2
 ---- material 2
{nu}     nu
{eps1}   eps1
{sig}    sig1
1.0      eps2
{sig2}   sig2
 ---- stages
 ----
1 {steps} 1  nLoad nStep kUnload
{depth}  dLoad
"""


# Tangent modulus of the hardening line with --hardening, as a fraction of E.
HARDENING = 0.01


def tangent_modulus(hardening):
    return HARDENING * E if hardening else 0.0


def representative_stress(sigma_y, hardening):
    """The flow stress at the plastic strain 0.033 (MPa) of the bilinear curve."""
    et = tangent_modulus(hardening)
    return sigma_y + E * et / (E - et) * 0.033


# Rows per sublayer of the top periods, columns and fine columns of grid B and of grid F (the
# fine row and column spacing halved).
GRIDS = {"B": (9, 51, 31), "F": (17, 101, 61)}


def run_description(ratio, steps, hardening=False, grid="B"):
    sig = E / ratio
    eps1 = sig / E
    sig2 = sig + tangent_modulus(hardening) * (1.0 - eps1)
    ny, nx, nx_fine = GRIDS[grid]
    return TEMPLATE.format(alpha=ALPHA_DEG, nu=NU, eps1=repr(eps1), sig=repr(sig),
                           sig2=repr(sig2), steps=steps, depth=repr(DEPTH), ny=ny, nx=nx,
                           nx_fine=nx_fine)


def children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def run(kestriva, directory, text, args=("--formulation", "axisymmetric")):
    """Runs kestriva on the run description text; returns the result lines (dH, P, Ssr, F, ...)
    of log.txt and the processor time of the run (s)."""
    directory = pathlib.Path(directory)
    (directory / "inp.dat").write_text(text)
    before = children_cpu()
    subprocess.run([str(kestriva), *args], cwd=directory, input=b"\n",
                   stdout=subprocess.DEVNULL, check=True)
    cpu = children_cpu() - before
    rows = []
    for line in (directory / "log.txt").read_text().splitlines()[5:]:
        fields = line.split()
        if len(fields) == 6 and not line.startswith(" #"):
            rows.append([float(v) for v in fields])
    return rows, cpu


def load_at(rows, depth):
    """The load (mN, positive) at depth, linear in h^2 between the steps of a run."""
    points = [(0.0, 0.0)] + [(r[0], -r[1]) for r in rows]
    for (h0, p0), (h1, p1) in zip(points, points[1:]):
        if h0 <= depth <= h1 * (1.0 + 1e-9):
            w = (depth ** 2 - h0 ** 2) / (h1 ** 2 - h0 ** 2)
            return p0 + w * (p1 - p0)
    raise ValueError(f"depth {depth} outside the run")


def pi1(x):
    lx = math.log(x)
    return -1.131 * lx ** 3 + 13.635 * lx ** 2 - 30.594 * lx + 29.267


def measure(kestriva, ratio, step_counts, friction, plasticity, hardening, grid="B"):
    runs = {}
    cpu = 0.0
    args = ["--formulation", "axisymmetric"]
    if friction > 0.0:
        args += ["--friction", repr(friction)]
    if plasticity != "deformation":
        args += ["--plasticity", plasticity]
    for steps in step_counts:
        with tempfile.TemporaryDirectory() as directory:
            runs[steps], seconds = run(kestriva, directory,
                                       run_description(ratio, steps, hardening, grid), args)
            cpu += seconds
    coarse = runs[min(step_counts)]
    spread = 0.0
    for row in coarse:
        loads = [load_at(runs[s], row[0]) for s in step_counts]
        spread = max(spread, (max(loads) - min(loads)) / max(loads))
    finest = runs[max(step_counts)][-1]
    h, load, area = finest[0], -finest[1], finest[3]
    c = load / 1000.0 / h ** 2                      # N / mm^2 = MPa
    sigma_r = representative_stress(E / ratio, hardening)
    e_star = E / (1.0 - NU ** 2)
    c_dao = sigma_r * pi1(e_star / sigma_r)
    hc = math.sqrt(area / math.pi) / TAN_ALPHA
    return {"ratio": ratio, "spread": spread, "C": c, "C_dao": c_dao, "hc_h": hc / h,
            "cpu": cpu}


def example_cpu(kestriva, repeat):
    text = (ROOT / "examples" / "indentation" / "inp.dat").read_text()
    best = math.inf
    for _ in range(repeat):
        with tempfile.TemporaryDirectory() as directory:
            _, seconds = run(kestriva, directory, text)
            best = min(best, seconds)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestriva", default=str(ROOT / "build" / "kestriva" / "kestriva"))
    parser.add_argument("--baseline", help="another kestriva build to time on the example")
    parser.add_argument("--ratios", type=float, nargs="+", default=[20, 50, 100, 200, 500])
    parser.add_argument("--steps", type=int, nargs="+", default=[8, 16, 32])
    parser.add_argument("--repeat", type=int, default=3, help="repeats of the example timing")
    parser.add_argument("--friction", type=float, default=0.0, help="Coulomb coefficient")
    parser.add_argument("--plasticity", choices=["deformation", "incremental"],
                        default="deformation")
    parser.add_argument("--hardening", action="store_true",
                        help=f"linear hardening, Et = {HARDENING:g} E")
    parser.add_argument("--grid", choices=sorted(GRIDS), default="B",
                        help="F: grid B with the fine row and column spacing halved")
    args = parser.parse_args()
    print(f"steps {args.steps} to h = {DEPTH * 1000:g} um, grid {args.grid}, E = {E:g} MPa, nu = {NU}, "
          f"friction {args.friction:g}, plasticity {args.plasticity}, "
          f"Et = {tangent_modulus(args.hardening):g} MPa")
    print("| E/σy | load spread over 8/16/32 steps | C/σy | Π1 (Dao) | C/Π1σy − 1 | hc/h |"
          " CPU s |")
    print("|---|---|---|---|---|---|---|")
    for ratio in args.ratios:
        m = measure(args.kestriva, ratio, args.steps, args.friction, args.plasticity,
                    args.hardening, args.grid)
        sigma_y = E / ratio
        print(f"| {ratio:g} | {100 * m['spread']:.3f} % | {m['C'] / sigma_y:.3f} | "
              f"{m['C_dao'] / sigma_y:.3f} | {100 * (m['C'] / m['C_dao'] - 1):+.1f} % | "
              f"{m['hc_h']:.3f} | {m['cpu']:.1f} |", flush=True)
    if args.repeat < 1:
        return
    now = example_cpu(args.kestriva, args.repeat)
    line = f"shipped example, axisymmetric: {now:.2f} s of processor time"
    if args.baseline:
        before = example_cpu(args.baseline, args.repeat)
        line += f" (baseline {before:.2f} s: {now / before:.2f} x)"
    print(line)


if __name__ == "__main__":
    os.environ.setdefault("LC_ALL", "C")
    main()
