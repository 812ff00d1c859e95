"""Command line of the post-processing package.

  python3 -m post indentation RUN_DIR [--out DIR] [--alpha DEG]
  python3 -m post plovar INPUT_SOLVER_TMP OUTPUT_SOLVER_TMP [--vtu FILE] [--png FILE | --no-png]
                         [--title TEXT]
"""
import argparse
import os
import sys

from post.indentation import process_run
from post.plovar_files import ExchangeFileError, read_input, read_output
from post.plovar_png import write_png
from post.plovar_vtu import forming_mesh
from post.vtu import write_vtu


def _indentation(args):
    if not os.path.isdir(args.run_dir):
        print(f"post: {args.run_dir} is not a directory")
        return 1
    outcome = process_run(args.run_dir, args.out, args.alpha)
    return 0 if outcome.files else 1


def _plovar(args):
    stem = os.path.splitext(args.output)[0]
    target = args.vtu or stem + ".vtu"
    try:
        step, result = read_input(args.input), read_output(args.output)
        mesh = forming_mesh(step, result)
    except ExchangeFileError as error:
        print(f"post: {error}")
        return 1
    write_vtu(target, mesh)
    cells = len(mesh.cells[0].data)
    print(f"Forming step: {len(mesh.points)} nodes, {cells} six-node triangles, "
          f"res1 = {mesh.field_data['res1'][0]:.6g}, res2 = {mesh.field_data['res2'][0]:.6g}")
    print(f"Written: {target} (point data: {', '.join(mesh.point_data)})")
    if not args.no_png:
        picture = args.png or stem + ".png"
        write_png(picture, step, result, args.title)
        print(f"Written: {picture} (effective strain, temperature, strain rate, mean stress)")
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m post", description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    indentation = commands.add_parser(
        "indentation", help="curve.csv, curve.png, Oliver-Pharr analysis and ParaView files "
        "of an indentation run directory")
    indentation.add_argument("run_dir")
    indentation.add_argument("--out", help="output folder (default: the run directory)")
    indentation.add_argument("--alpha", type=float,
                             help='cone half-angle in degrees (default: from "inp.dat")')
    indentation.set_defaults(run=_indentation)
    plovar = commands.add_parser(
        "plovar", help="a .vtu of six-node triangles and a PNG of four fields from the input "
        "and output solver.tmp of one forming step")
    plovar.add_argument("input", help='"solver.tmp" as the host wrote it (holds the mesh)')
    plovar.add_argument("output", help='"solver.tmp" as the library wrote it back')
    plovar.add_argument("--vtu", help="file to write (default: OUTPUT with .vtu)")
    picture = plovar.add_mutually_exclusive_group()
    picture.add_argument("--png", help="picture of the step: effective strain, temperature, "
                         "strain rate and mean stress over the mesh with the die (default: "
                         "OUTPUT with .png)")
    picture.add_argument("--no-png", action="store_true", help="write no picture")
    plovar.add_argument("--title", help="title of the picture (default: friction factor, "
                        "forming stress and force)")
    plovar.set_defaults(run=_plovar)
    args = parser.parse_args(argv)
    return args.run(args)


if __name__ == "__main__":
    sys.exit(main())
