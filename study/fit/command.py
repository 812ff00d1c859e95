"""Inverse analysis: the material values of a layer that reproduce a measured load-depth curve.

  fe2d study fit FIT.toml [--jobs N | --slurm] [--map A B] [--out DIR]

The fit file (study.fit.fitfile) names the measured curve, the base "inp.dat" and the
parameters to fit with their start values and bounds.  Every case runs kestriva through the
study's case cache in the fit directory, so a restarted fit re-uses every case already computed
(study.fit.run).  Results in the fit directory: fit_report.txt (also printed), fit_result.json,
fit_curve.csv, fit.png, fit_log.txt, best_inp.dat and, with --map, fit_map.csv and fit_map.png
(study.fit.report, study.fit.objective_map).  A case directory keeps what a restart needs
(record, inp.dat, log.txt) once the fit is written.

This module is the command's hook into the study command line; it imports the fit itself only
when the command runs, so that the other subcommands (the case worker above all) stay light.
"""
import sys
import time


def main(args):
    """The fit subcommand: returns the exit status."""
    from study.fit import objective_map, report
    from study.fit.fitfile import FitFileError, read_fit_file
    from study.fit.run import fit
    from study.runner import StudyError, check_programs, default_programs

    started = time.monotonic()
    try:
        setup = read_fit_file(args.fit_file, args.out)
        if args.map:
            for name in args.map:
                if name not in setup.names:
                    raise FitFileError(f"{setup.path}: --map {name}: not a fitted parameter "
                                       f"(fitted: {', '.join(setup.names)})")
            if args.map[0] == args.map[1]:
                raise FitFileError(f"{setup.path}: --map needs two different parameters")
        if args.jobs is not None and args.jobs < 1:
            raise FitFileError(f"{setup.path}: --jobs {args.jobs}: expected at least 1")
        # The program is checked before the fit directory is made, so a wrong path leaves
        # nothing behind.
        check_programs({"kestriva": setup.program} if setup.program
                       else default_programs("kestriva"))
        result, objective = fit(setup, args.jobs, setup.slurm if args.slurm else None)
    except FitFileError as error:
        print(f"study fit: {error}", file=sys.stderr)
        return 2
    except StudyError as error:
        print(f"study fit: {args.fit_file}: {error}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("Stopped: the running cases were ended; run the fit again to go on from the "
              "cases already computed.", file=sys.stderr)
        return 130
    try:
        # The map runs before the report, so that a map point better than the best is in the
        # report's warnings.
        if args.map:
            objective_map.write_map(setup, result, objective, args.map)
        report.write_results(setup, result, objective, time.monotonic() - started)
        objective.prune()
    finally:
        objective.close()
    return 0


def add_fit_parser(subparsers):
    """The `fit` subcommand of the study command line."""
    parser = subparsers.add_parser(
        "fit", help="fit material values of kestriva's input to a measured load-depth curve")
    parser.add_argument("fit_file", help="the fit file (TOML)")
    where = parser.add_mutually_exclusive_group()
    where.add_argument("--jobs", type=int, help="concurrent local cases (default: the number "
                       "of cores)")
    where.add_argument("--slurm", action="store_true", help="run the cases as Slurm job "
                       "arrays (settings from the [slurm] table of the fit file)")
    parser.add_argument("--map", nargs=2, metavar=("A", "B"),
                        help="also map the chi-square over a grid of two fitted parameters")
    parser.add_argument("--out", metavar="DIR", help="the fit directory (default: out of the "
                        "fit file, else FIT_fit beside it)")
    parser.set_defaults(run=main)
    return parser
