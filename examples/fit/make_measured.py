"""Makes the "measured" curves of the fit examples: kestriva on the example's base input with
the coating (material 2) values below, which the fit files do not hold, the loads with 1 %
random noise (a fixed seed), the depths in nm.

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

from post.curve import branch_points  # noqa: E402
from post.kestriva_files import classify_rows, read_inp, read_log  # noqa: E402
from post import inpdat  # noqa: E402

# curve file -> (base input, the values that make it)
EXAMPLES = {
    # fit.toml: the titanium nitride coating, fitted from starts 30 % below
    "measured.csv": ("inp.dat", {"material2.sig1": 4000.0, "material2.sig2": 5000.0}),
    # coating_b.toml: a softer, less stiff coating, fitted from starts 30 % above
    "measured_coating_b.csv": ("inp_coating_b.dat",
                               {"material2.sig1": 3000.0, "material2.sig2": 4200.0}),
    # near_bound.toml: a yield stress below the lower bound of the fit file
    "measured_near_bound.csv": ("inp.dat", {"material2.sig1": 1900.0, "material2.sig2": 5000.0}),
}
TRUE = EXAMPLES["measured.csv"][1]
NOISE = 0.01
SEED = 20261215


def measured_points(kestriva, true=TRUE, base="inp.dat"):
    """Depths (nm) and noise-free loads (mN) of the loading and unloading steps."""
    values = inpdat.read(HERE / base)
    values.update(true)
    with tempfile.TemporaryDirectory(prefix="fit_example_") as folder:
        inpdat.write(values, os.path.join(folder, "inp.dat"))
        subprocess.run([kestriva], cwd=folder, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True, timeout=600)
        notes = []
        stages = classify_rows(read_log(os.path.join(folder, "log.txt"), notes),
                               read_inp(os.path.join(folder, "inp.dat")), notes)
    depth, load = [], []
    for stage in stages[:2]:
        h, p = branch_points(stage)
        # The loading branch starts at the unloaded surface and the unloading branch at the
        # deepest point, which the loading branch already holds: both are left out.
        depth += list(h[1:] * 1000.0)
        load += list(p[1:])
    return np.array(depth), np.array(load)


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
