"""Command line of the post-processing package (`fe2d post`, or `python -m post`).

  fe2d post indentation RUN_DIR [--out DIR] [--alpha DEG]
  fe2d post plovar INPUT_SOLVER_TMP OUTPUT_SOLVER_TMP [--vtu FILE] [--png FILE | --no-png]
                   [--title TEXT]
  fe2d post curve FILE [--depth NAME|N] [--load NAME|N] [--time NAME|N] [--skip N]
                       [--drift hold|RATE] [--offset NM] [--points N] [--out CSV]
"""
import argparse
import math
import os
import sys

from fe2d.invocation import program_name
from post.curve_reduction import MAX_POINTS_PER_BRANCH, left_out_text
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


def _drift(text):
    if text == "hold":
        return text
    return _finite(text, '"hold" or a rate in nm/s')


def _finite(text, expected="a number"):
    try:
        value = float(text)
    except ValueError:
        value = math.nan
    if not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"{text!r}: expected {expected}")
    return value


def _lines_to_skip(text):
    try:
        value = int(text)
    except ValueError:
        value = -1
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text!r}: expected a number of lines, 0 or more")
    return value


def _output_problem(out, source):
    """Why the reduced curve cannot be written to out, or None: checked before the record is
    read, so that nothing is printed as done that cannot be written."""
    folder = os.path.dirname(os.path.abspath(out))
    if os.path.isdir(out):
        return f"--out {out} is a directory; give the name of the CSV file to write"
    if not os.path.isdir(folder):
        return f"--out {out}: the folder {folder} does not exist"
    if os.path.exists(out) and os.path.exists(source) and os.path.samefile(out, source):
        return f"--out {out} is the record {source} itself; it would be overwritten"
    if not os.access(folder, os.W_OK) or (os.path.exists(out) and not os.access(out, os.W_OK)):
        return f"--out {out} cannot be written (no permission)"
    return None


def _curve(args):
    from post import measured_curve
    from post.curve_reduction import reduce_record, write_csv
    from post.curve_segments import SegmentError

    problem = _output_problem(args.out, args.file) if args.out else None
    if problem:
        print(f"post curve: {problem}", file=sys.stderr)
        return 1
    try:
        record = measured_curve.read(args.file, args.depth, args.load, args.time, args.skip,
                                     args.depth_unit, args.load_unit, args.time_unit)
        curve = reduce_record(record, args.points, args.drift, args.offset)
    except (measured_curve.MeasuredCurveError, SegmentError) as error:
        print(f"post curve: {error}", file=sys.stderr)
        return 1
    _print_curve(record, curve)
    for warning in record.warnings:
        print(f"WARNING: {warning}")
    if args.out:
        write_csv(args.out, curve)
        print(f"Written: {args.out}")
    return 0


def _print_curve(record, curve):
    print(f"{record.path}: {len(record.depth)} points, separated by {record.separator!r}, "
          f"decimal {record.decimal!r}")
    for role, column in record.columns.items():
        print(f"  {role:<6} column {column.index + 1} {column.name!r} in {column.unit}")
    if "time" not in record.columns:
        print("  no time column: segments told by the load over the point order")
    print(f"Segments ({curve.cycles} load-unload cycle{'s' if curve.cycles > 1 else ''}):")
    for part in curve.parts:
        shared = (f", from the turn of the load at data point {part.first}" if part.from_extreme
                  else "")
        print(f"  cycle {part.cycle} {part.kind:<9} data points {part.first + 1} .. "
              f"{part.stop} ({part.points} points{shared})")
    for part, level, duration, change in curve.holds:
        length = "" if duration is None else f" for {duration:.4g} s"
        print(f"  hold of cycle {part.cycle} at {level:.4g} mN{length}: depth change "
              f"{change:+.4g} nm (left out of the branches)")
    print(left_out_text(curve.left_out))
    print(f"Drift: {curve.drift.rate:.4g} nm/s"
          + (f" +- {curve.drift.error:.2g}" if curve.drift.error else "")
          + f" ({curve.drift.source})")
    print(f"Depth offset: {curve.offset:g} nm (subtracted)")
    print("Branches (measured points -> points on the depth grid):")
    for branch in curve.branches:
        print(f"  {branch.name:<12} {branch.measured:7d} -> {len(branch.depth):3d} points, "
              f"{branch.counts.min()} .. {branch.counts.max()} measured points each, depth "
              f"{branch.depth.min():.4g} .. {branch.depth.max():.4g} nm, load up to "
              f"{branch.load.max():.4g} mN")


def main(argv=None):
    parser = argparse.ArgumentParser(prog=program_name("post"),
                                     description=__doc__.splitlines()[0])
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
    curve = commands.add_parser(
        "curve", help="a measured load-depth record: its columns, segments, drift and the "
        "branches reduced to a depth grid")
    curve.add_argument("file")
    curve.add_argument("--depth", help="depth column: name or number from 1 (default: the "
                       "column named depth or displacement)")
    curve.add_argument("--load", help="load column: name or number from 1 (default: the "
                       "column named load or force)")
    curve.add_argument("--time", help="time column: name or number from 1 (default: the "
                       "column named time, if any)")
    curve.add_argument("--skip", type=_lines_to_skip, default=0, help="lines to skip before anything "
                       "else (a metadata block is skipped without it)")
    curve.add_argument("--depth-unit", default="", help="nm, um or mm, where the file does "
                       "not say it")
    curve.add_argument("--load-unit", default="", help="uN, mN or N, where the file does not "
                       "say it")
    curve.add_argument("--time-unit", default="s", help="s, ms or min, where the file does not "
                       "say it (default: s)")
    curve.add_argument("--drift", type=_drift, help='thermal drift to remove: "hold" (measured '
                       "over the hold at low load) or a rate in nm/s (default: none)")
    curve.add_argument("--offset", type=_finite, default=0.0, help="depth offset in nm, "
                       "subtracted from every depth (default: 0)")
    curve.add_argument("--points", type=int, default=50, help="points per branch on the depth "
                       "grid (default: 50)")
    curve.add_argument("--out", help="CSV of the reduced branches: branch, depth_nm, load_mN, "
                       "points")
    curve.set_defaults(run=_curve)
    args = parser.parse_args(argv)
    if args.command == "curve" and not 1 <= args.points <= MAX_POINTS_PER_BRANCH:
        parser.error(f"--points {args.points}: expected 1 .. {MAX_POINTS_PER_BRANCH} depth bins "
                     "per branch")
    return args.run(args)

