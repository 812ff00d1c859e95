"""Runs one forming step of the drawing example and reports it.

Writes the drawing state into the run directory (the `drawing` module of the repository),
calls PLOVAR there through the host program, reads "solver.tmp" back and prints the forming
stress and force with the iteration count, the status, the strain and the temperatures of the
drawn bar, and draws the effective strain, temperature, strain rate and mean stress of the step into
"fields.png". A copy of the input state stays beside the output as "solver_in.tmp" (the output
layout holds no elements), for the post-processing of the step.
"""

import argparse
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

import drawing  # noqa: E402  (the drawing process of the repository)


def ideal_strain_and_stress(p: drawing.Process):
    """Homogeneous strain ln(A0/A1) of the reduction and the mean over it of the tensile flow
    stress of law 200, c1 (1 + c4 eps)^c5 (the law's e/sqrt3 is this strain)."""
    eps = 2.0 * math.log(p.r0 / p.r1)
    mean = p.c1 * ((1.0 + p.c4 * eps) ** (p.c5 + 1.0) - 1.0) / (p.c4 * (p.c5 + 1.0) * eps)
    return eps, mean


def status_text(r: drawing.StepResult) -> str:
    """The status of the step: settled, or what stayed above its threshold."""
    text = r.status.replace("_", " ")
    if r.missed:
        text += " (stopped at the iteration limit; missed: %s)" % r.missed
    if r.trace_cut:
        text += "; strain trace cut"
    return text


def report(p: drawing.Process, r: drawing.StepResult) -> str:
    strain, mean_stress = ideal_strain_and_stress(p)
    return "\n".join([
        "Drawing of a round bar, radius %.3g -> %.3g mm, die half-angle %.3g deg, friction "
        "factor %.3g, drawing speed %.3g m/s" % (p.r0, p.r1, p.alpha_deg, p.fric, p.speed),
        "PLOVAR iterations:       %d" % r.iterations,
        "status:                  %s" % status_text(r),
        "forming stress res1:     %.2f MPa" % r.res1,
        "forming force res2:      %.1f N" % r.res2,
        "  (ideal work: %.1f MPa, mean tensile flow stress %.0f MPa over the strain %.3f)"
        % (mean_stress * strain, mean_stress, strain),
        "effective strain at the exit: %.3f to %.3f (largest in the mesh %.3f; this measure is"
        " sqrt(3) times the equivalent tensile strain)"
        % (r.exit_strain_min, r.exit_strain_max, r.strain_max),
        "temperature at the exit:      %.1f to %.1f C (entry %.1f C, largest %.1f C)"
        % (r.exit_temp_min, r.exit_temp_max, p.t_entry, r.temp_max),
    ])


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("library", help="libplovar.so")
    parser.add_argument("host", help="the host program plovar_host")
    parser.add_argument("directory", help="run directory (created if missing)")
    parser.add_argument("--nr", type=int, default=drawing.DEFAULT_NR,
                        help="radial cells of the mesh (default %d)" % drawing.DEFAULT_NR)
    parser.add_argument("--alpha", type=float, help="die half-angle in degrees (default %g)"
                        % drawing.Process.alpha_deg)
    args = parser.parse_args(argv)
    os.makedirs(args.directory, exist_ok=True)
    p = drawing.Process()
    if args.alpha is not None:
        p.alpha_deg = args.alpha
    inp = drawing.build(p, args.nr)
    print("drawing mesh: %d nodes (%d corners), %d elements" % (inp.nnod, inp.ncorn, inp.nel))
    call, result = drawing.run_step(p, args.nr, args.directory, host=args.host,
                                    lib=args.library)
    if result is None:
        message = call.stdout.strip() or call.stderr.strip() or "no message"
        sys.stderr.write("PLOVAR stopped (status %d): %s\n" % (call.returncode, message))
        return 1
    print(report(p, result))
    print("picture of the step: %s" % drawing.write_picture(p, result, args.directory))
    return 0

if __name__ == "__main__":
    sys.exit(main())
