"""Command line of the study package.

  python3 -m study run STUDY.toml [--jobs N] [--slurm [--no-wait]] [--yes] [--out DIR]
  python3 -m study status DIR
  python3 -m study worker DIR INDEX
"""
import argparse
import pathlib
import sys

from study import cases, worker

PLAN_FILE = "plan.json"


def _worker(args):
    try:
        record = worker.run_index(args.directory, args.index)
    except worker.WorkerError as error:
        print(f"study worker: {error}", file=sys.stderr)
        return 2
    print(f"case {record['hash']}: {record['status']} {record['message']}".rstrip())
    return 0


def _run(args):
    from study import runner, studyfile

    study = studyfile.load(args.study, out=args.out, build=args.build)
    if len(study.cases) > studyfile.CASE_LIMIT and not args.yes:
        raise runner.StudyError(
            f"{study.path}: [vary]: {len(study.cases)} cases, more than the limit of "
            f"{studyfile.CASE_LIMIT}; give --yes to run them")
    slurm = study.slurm if args.slurm else None
    print(f"Study {study.path}: {study.program}, {len(study.cases)} cases in {study.out}")
    try:
        records = runner.run_cases(
            study.out, study.program, study.base, study.cases, jobs=args.jobs, slurm=slurm,
            progress=not args.no_progress, programs=study.programs, timeout=study.timeout,
            wait=not args.no_wait, options=study.options)
    except runner.StudyError as error:
        raise runner.StudyError(f"{study.path}: {error}") from None
    except KeyboardInterrupt:
        _write_plan(study)
        if args.slurm:
            print(f"Stopped waiting; the Slurm job goes on: python3 -m study status "
                  f"{study.out}")
        else:
            print("Stopped: the running cases were ended; run the study again to resume.")
        return 130
    _write_plan(study)
    if records is None:
        print(f"Submitted {study.out / 'slurm' / 'array.sh'}; progress and results: "
              f"python3 -m study status {study.out}")
        return 0
    return _report(study.out, study.names, study.cases, records, not study.sampled,
                   study.program)


def _write_plan(study):
    """What `status` needs to gather the study later: its varied values and case hashes."""
    from study import runner

    marker = study.out / runner.STUDY_FILE
    base = runner.base_values(study.program, study.base)
    if not marker.exists() or cases.read_json(marker) != {"program": study.program,
                                                           "base": base}:
        return
    keys = [cases.case_hash(study.program, runner.case_values(study.program, base, case))
            for case in study.cases]
    cases.write_json(study.out / PLAN_FILE, {
        "study_file": str(study.path), "program": study.program, "names": study.names,
        "cases": study.cases, "keys": keys, "grid": not study.sampled})


def _report(study_dir, names, study_cases, records, grid, program):
    from study import results

    frame, files, optimum = results.write(study_dir, names, study_cases, records, grid,
                                          program)
    print(results.summary(frame))
    for _, row in frame[frame["status"] != "ok"].head(10).iterrows():
        print(f"  failed {row['hash']} ({', '.join(f'{n} = {row[n]:g}' for n in names)}): "
              f"{row['message']}")
    if optimum is not None:
        print("Die half-angle of the lowest drawing stress per reduction:")
        for _, row in optimum.iterrows():
            print(f"  reduction {row['reduction']:5.1f} %: half-angle {row['alpha_deg']:5.1f}"
                  f" deg, res1 = {row['res1']:.1f} MPa")
    print("Written:")
    for path in files:
        print(f"  {path}")
    return 0 if (frame["status"] == "ok").all() else 1


def _status(args):
    from study import runner, slurm

    study_dir = pathlib.Path(args.directory)
    plan_path = study_dir / PLAN_FILE
    if not plan_path.exists():
        raise runner.StudyError(f"{study_dir}: no {PLAN_FILE}; not a directory of "
                                "`python3 -m study run`")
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
                   plan["program"])


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m study",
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
    run.add_argument("--build", help="build folder of the programs (default: build/ of the "
                     "repository)")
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
