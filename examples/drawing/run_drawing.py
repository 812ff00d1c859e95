"""Runs one forming step of the drawing example and reports it.

Writes the drawing state into the run directory (drawing_mesh.py), calls PLOVAR there through
the host program, reads "solver.tmp" back and prints the forming stress and force with the
iteration count, the strain and the temperatures of the drawn bar. A copy of the input state
stays beside the output as "solver_in.tmp" (the output layout holds no elements), for the
post-processing of the step.
"""

import argparse
import math
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import drawing_mesh  # noqa: E402
import plovar_io  # noqa: E402  (put on the path by drawing_mesh)


def iterations(directory: str, slot: int = 0) -> int:
    """Number of iteration lines in the log of the call."""
    with open(os.path.join(directory, plovar_io.log_name(slot))) as f:
        lines = f.read().splitlines()
    return sum(1 for line in lines[1:] if line[:6].strip().isdigit())


def ideal_strain_and_stress(p: drawing_mesh.Process):
    """Homogeneous strain ln(A0/A1) of the reduction and the mean over it of the tensile flow
    stress of law 200, c1 (1 + c4 eps)^c5 (the law's e/sqrt3 is this strain)."""
    eps = 2.0 * math.log(p.r0 / p.r1)
    mean = p.c1 * ((1.0 + p.c4 * eps) ** (p.c5 + 1.0) - 1.0) / (p.c4 * (p.c5 + 1.0) * eps)
    return eps, mean


def report(p: drawing_mesh.Process, out: plovar_io.SolverOutput, iters: int) -> str:
    exit_nodes = [i for i in range(out.nnod) if out.kode[i] == 10]
    exit_epi = [out.epi[i] for i in exit_nodes]
    exit_temp = [out.temp[i] for i in exit_nodes]
    strain, mean_stress = ideal_strain_and_stress(p)
    return "\n".join([
        "Drawing of a round bar, radius %.3g -> %.3g mm, die half-angle %.3g deg, friction "
        "factor %.3g, drawing speed %.3g m/s" % (p.r0, p.r1, p.alpha_deg, p.fric, p.speed),
        "PLOVAR iterations:       %d" % iters,
        "forming stress res1:     %.2f MPa" % out.res1,
        "forming force res2:      %.1f N" % out.res2,
        "  (ideal work: %.1f MPa, mean tensile flow stress %.0f MPa over the strain %.3f)"
        % (mean_stress * strain, mean_stress, strain),
        "effective strain at the exit: %.3f to %.3f (largest in the mesh %.3f; this measure is"
        " sqrt(3) times the equivalent tensile strain)"
        % (min(exit_epi), max(exit_epi), max(out.epi)),
        "temperature at the exit:      %.1f to %.1f C (entry %.1f C, largest %.1f C)"
        % (min(exit_temp), max(exit_temp), p.t_entry, max(out.temp)),
    ])


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("library", help="libplovar.so")
    parser.add_argument("host", help="the host program plovar_host")
    parser.add_argument("directory", help="run directory (created if missing)")
    parser.add_argument("--nr", type=int, default=6, help="radial cells of the mesh")
    args = parser.parse_args(argv)
    os.makedirs(args.directory, exist_ok=True)
    p = drawing_mesh.Process()
    inp = drawing_mesh.build(p, args.nr)
    print("drawing mesh: %d nodes (%d corners), %d elements" % (inp.nnod, inp.ncorn, inp.nel))
    path = plovar_io.write_input(args.directory, inp)
    shutil.copyfile(path, os.path.join(args.directory, "solver_in.tmp"))
    try:
        plovar_io.call(args.directory, "PLOVAR", 0, host=args.host, lib=args.library)
        out = plovar_io.read_output(args.directory)
    except plovar_io.PlovarError as e:
        sys.stderr.write("PLOVAR stopped (status %d): %s\n" % (e.returncode, e))
        return 1
    print(report(p, out, iterations(args.directory)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
