"""Writes the state of the drawing example ("solver.tmp") into a directory, as a host would.

The process, its mesh and start state come from the `drawing` module of the repository."""

import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))

import drawing  # noqa: E402  (the drawing process of the repository)
import plovar_io  # noqa: E402


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory", help="where to write solver.tmp")
    parser.add_argument("--nr", type=int, default=drawing.DEFAULT_NR,
                        help="radial cells (default %d)" % drawing.DEFAULT_NR)
    parser.add_argument("--fric", type=float, help="friction factor of the die")
    parser.add_argument("--speed", type=float, help="drawing speed (m/s)")
    args = parser.parse_args(argv)
    p = drawing.Process()
    if args.fric is not None:
        p.fric = args.fric
    if args.speed is not None:
        p.speed = args.speed
    inp = drawing.build(p, args.nr)
    plovar_io.write_input(args.directory, inp)
    print("drawing mesh: %d nodes (%d corners), %d elements" % (inp.nnod, inp.ncorn, inp.nel))


if __name__ == "__main__":
    main()
