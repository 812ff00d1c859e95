"""Makes the "measured" curves of the fit examples: kestriva in the axisymmetric formulation on
the example's base input with the coating (material 2) values below, which the fit files do not
hold, run on a load-controlled program of its own (PROGRAM: more steps than a fit runs), the
loads with 1 % random noise (a fixed seed), the depths in nm.

  /usr/bin/python3 examples/fit/make_measured.py [KESTRIVA] [EXAMPLE ...]

KESTRIVA defaults to the repository's build folder; EXAMPLE is a curve file name of the table
below (default: all).  The curves are written beside this script.
"""
import os
import pathlib
import subprocess
import sys
import tempfile

import numpy as np

HERE = pathlib.Path(__file__).resolve().parent
TOP = HERE.parent.parent
sys.path.insert(0, str(TOP))

from post.kestriva_files import depth_um, load_mN, read_log  # noqa: E402
from post import inpdat, material_terms  # noqa: E402

# curve file -> (base input, the values that make it)
EXAMPLES = {
    # fit.toml: the titanium nitride coating, fitted from starts 30 % below
    "measured.csv": ("inp.dat", {"material2.yield": 4000.0, "material2.Et": 12000.0}),
    # coating_b.toml: a softer, less stiff coating, fitted from starts 30 % above
    "measured_coating_b.csv": ("inp_coating_b.dat",
                               {"material2.yield": 3000.0, "material2.Et": 13700.0}),
    # near_bound.toml: a yield stress below the lower bound of the fit file
    "measured_near_bound.csv": ("inp.dat", {"material2.yield": 1900.0,
                                            "material2.Et": 12000.0}),
}
# The instrument's program: a loading to 15 mN in 40 steps and the unloading to lift-off in 30
# (a fit runs 16 and 12).
PROGRAM = (("load", "15 mN", 40), ("unload", "liftoff", 30))
TRUE = EXAMPLES["measured.csv"][1]
NOISE = 0.01
SEED = 20261215


def measured_points(kestriva, true=TRUE, base="inp.dat", program=PROGRAM):
    """Depths (nm) and noise-free loads (mN) at the end of every step of the program, in
    order (the peak once, at the end of the loading)."""
    values = material_terms.apply(inpdat.read(HERE / base), true)
    with tempfile.TemporaryDirectory(prefix="fit_example_") as folder:
        inpdat.write(values, os.path.join(folder, "inp.dat"))
        stages = os.path.join(folder, "stages.txt")
        with open(stages, "w", encoding="utf-8") as stream:
            stream.write("".join(f"{kind} {target} {steps}\n" for kind, target, steps in program))
        subprocess.run([kestriva, "--formulation", "axisymmetric", "--stages", stages],
                       cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       check=True, timeout=1200)
        rows = read_log(os.path.join(folder, "log.txt"), [])
    return (np.array([depth_um(r.values) * 1000.0 for r in rows]),
            np.array([load_mN(r.values) for r in rows]))


def write_noisy(target, depth, load, seed=SEED):
    noisy = load * (1.0 + NOISE * np.random.default_rng(seed).standard_normal(load.size))
    with open(target, "w", encoding="utf-8") as stream:
        stream.write("depth_nm,load_mN\n")
        for h, p in zip(depth, noisy):
            stream.write(f"{h:.2f},{p:.5f}\n")


def main(argv):
    kestriva = os.path.abspath(argv[1]) if len(argv) > 1 else \
        str(TOP / "build" / "kestriva" / "kestriva")
    for name in argv[2:] or list(EXAMPLES):
        base, true = EXAMPLES[name]
        depth, load = measured_points(kestriva, true, base)
        write_noisy(HERE / name, depth, load)
        print(f"{HERE / name}: {depth.size} points")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
