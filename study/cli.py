"""Command line of the study package (`fe2d study`, or `python -m study`).

  fe2d study run STUDY.toml [--jobs N] [--slurm [--no-wait]] [--yes] [--out DIR]
  fe2d study status DIR
  fe2d study worker DIR INDEX
"""
import argparse
import pathlib
import sys

from fe2d.invocation import command_line, program_name
from study import cases, worker
from study.errors import StudyError


def _worker(args):
    try:
        record = worker.run_index(args.directory, args.index)
    except worker.WorkerError as error:
        print(f"study worker: {error}", file=sys.stderr)
        return 2
    print(f"case {record['hash']}: {record['status']} {record['message']}".rstrip())
    return 0


def _run(args):
    from study import study_run, studyfile

    study = studyfile.load(args.study, out=args.out, build=args.build)
    study_run.check_size(study, args.yes)
    slurm = study.slurm if args.slurm else None
    print(f"Study {study.path.resolve()}: {study.program}, {len(study.cases)} cases in "
          f"{study.out.resolve()}")
    try:
        try:
            _announce_reuse(study)
        except StudyError as error:
            raise StudyError(f"{study.path}: {error}") from None
        records = study_run.run_cases(study, args.jobs, slurm, not args.no_progress,
                                      not args.no_wait)
    except KeyboardInterrupt:
        if args.slurm:
            print("Stopped waiting; the Slurm job goes on: "
                  + command_line("study", "status", study.out.resolve()))
        else:
            print("Stopped: the running cases were ended; run the study again to resume: "
                  + command_line("study", "run", study.path.resolve(), *_run_options(args)))
        return 130
    if records is None:
        print(f"Submitted {study.out.resolve() / 'slurm' / 'array.sh'}; progress and "
              "results: " + command_line("study", "status", study.out.resolve()))
        return 0
    return _report(study.out, study.names, study.cases, records, not study.sampled,
                   study.program, study_run.seek_of(study.optimum))


def _run_options(args):
    """The options of `study run` that the user gave and a rerun needs as given: the study
    directory, the build folder, the cases at a time, the consent to a large study."""
    options = []
    if args.out is not None:
        options += ["--out", args.out.resolve()]
    if args.build is not None:
        options += ["--build", pathlib.Path(args.build).resolve()]
    if args.jobs is not None:
        options += ["--jobs", args.jobs]
    return options + (["--yes"] if args.yes else [])


def _announce_reuse(study):
    """How many distinct cases earlier runs finished, and how many run now."""
    from study import study_run

    keys = list(dict.fromkeys(study_run.case_keys(study)))
    reused = sum(1 for key in keys if cases.read_record(study.out, key) is not None)
    print(f"{reused} of {len(keys)} distinct cases reused from earlier runs, "
          f"{len(keys) - reused} to run")


def _report(study_dir, names, study_cases, records, grid, program, seek=None):
    from study import columns, results, study_run

    written = study_run.write_tables(study_dir, names, study_cases, records, grid, program,
                                     seek)
    frame = written.frame
    print(results.summary(frame))

    def values(row):
        return ", ".join(f"{n} = {row[n]:g}" for n in names)

    for _, row in frame[frame["status"] == results.FAILED].head(10).iterrows():
        print(f"  failed {row['hash']} ({values(row)}): {row['message']}")
    for _, row in results.unsettled(frame).head(10).iterrows():
        print(f"  {row[results.STATUS_CLASSES].replace('_', ' ')} {row['hash']} "
              f"({values(row)}): missed {row['missed']}")
    if program == "schedule" and "feasible" in frame:
        from study.schedule_best import lines
        print("\n".join(lines(frame, names)))
    if written.optimum is not None:
        _print_optimum(written.optimum, written.seek, program)
    elif seek is not None:
        print(f"No optimum table: no case gave {seek.result}")
    if written.constant:
        print("The same in every case that ran (no plot):")
        for name, value in written.constant.items():
            column, factor = columns.header(name, [value], program)
            shown = value * factor if isinstance(value, float) else value
            print(f"  {column} = {shown:.6g}" if isinstance(shown, float)
                  else f"  {column} = {shown}")
    print("Written:")
    for path in written.files:
        print(f"  {path}")
    return 0 if (frame["status"] != results.FAILED).all() else 1


def _print_optimum(table, seek, program):
    """The optimum table on the console, edge points flagged."""
    from study import columns

    def show(name, value):
        column, factor = columns.header(name, table[name], program)
        unit = columns.unit_text(column, program)
        return f"{name} = {value * factor:.4g}" + (f" {unit}" if unit else "")

    word = "lowest" if seek.goal == "min" else "highest"
    print(f"{seek.over} of the {word} {seek.result} (parabola through the best three grid "
          "points):")
    others = [c for c in table.columns if c not in (seek.over, seek.result, "on_edge")
              and not c.startswith(columns.GRID_PREFIX)]
    for _, row in table.iterrows():
        where = ", ".join(show(name, row[name]) for name in others)
        text = (f"  {where + ': ' if where else ''}{show(seek.over, row[seek.over])}, "
                f"{show(seek.result, row[seek.result])}")
        if row["on_edge"]:
            text += " -- ON THE EDGE of the range: the optimum may lie outside it"
        print(text)


def _status(args):
    from study import runner, slurm, study_run

    study_dir = pathlib.Path(args.directory)
    plan_path = study_dir / study_run.PLAN_FILE
    if not plan_path.exists():
        raise runner.StudyError(f"{study_dir}: no {study_run.PLAN_FILE}; not a directory of "
                                f"`{program_name('study')} run`")
    plan = cases.read_json(plan_path)
    keys = plan["keys"]
    finished = slurm.finished_count(study_dir, keys)
    print(f"Study {plan['study_file']}: {finished} of {len(keys)} cases finished")
    job = slurm.read_job(study_dir)
    if job is not None:
        tasks = slurm.active_tasks(job["job_id"])
        if tasks:
            print(f"Slurm job {job['job_id']}: {tasks} array task(s) pending or running")
            return 0
    records = runner.gather(study_dir, keys)
    return _report(study_dir, plan["names"], plan["cases"], records, plan["grid"],
                   plan["program"], study_run.seek_of(plan.get("optimum")))


def main(argv=None):
    parser = argparse.ArgumentParser(prog=program_name("study"),
                                     description="Parameter studies of kestriva and drawing.")
    commands = parser.add_subparsers(dest="command", required=True)
    run = commands.add_parser("run", help="run (extend, resume) the study of a study file")
    run.add_argument("study", help="the study file (TOML)")
    run.add_argument("--jobs", type=int, help="cases at a time (default: the number of cores)")
    run.add_argument("--slurm", action="store_true", help="run the cases as a Slurm job array")
    run.add_argument("--no-wait", action="store_true",
                     help="with --slurm: return after submitting (see `status`)")
    run.add_argument("--yes", action="store_true",
                     help="run a study of more cases than the limit")
    run.add_argument("--out", type=pathlib.Path, help="study directory (default: the study "
                     "file's `out`)")
    run.add_argument("--build", help="build folder of the programs (default: the study file's "
                     "[programs], else KESTRIVA, PLOVAR_HOST, PLOVAR_LIB, the PATH and installed "
                     "prefix, the repository's build/)")
    run.add_argument("--no-progress", action="store_true", help="no progress bar")
    run.set_defaults(run=_run)
    status = commands.add_parser("status", help="progress of a study; gathers its results "
                                 "when every case has ended")
    status.add_argument("directory")
    status.set_defaults(run=_status)
    work = commands.add_parser("worker", help="run case INDEX of the queue of a study "
                               "directory (the executors call this)")
    work.add_argument("directory")
    work.add_argument("index", type=int)
    work.set_defaults(run=_worker)
    # The inverse analysis (study.fit) brings its own subcommand.
    from study.fit import add_fit_parser
    add_fit_parser(commands)
    args = parser.parse_args(argv)
    if args.command == "run" and args.jobs is not None and args.jobs < 1:
        parser.error("--jobs must be at least 1")
    if args.command == "worker":
        return args.run(args)
    from study.runner import StudyError
    try:
        return args.run(args)
    except StudyError as error:
        print(f"study: {error}", file=sys.stderr)
        return 2
