"""The run of a study file, shared by the `study run` command and programs: its cases through
the runner, the plan that `study status` gathers a study by, and its tables and plots.

`run_study` is the command for programs and notebooks: it runs a study file as `fe2d study run`
does, without the console report, and returns its results table.
"""
import pathlib

import pandas as pd

from study import cases, results, runner, studyfile
from study.errors import StudyError

PLAN_FILE = "plan.json"


def check_size(study, yes=False):
    """A study of more cases than the limit runs only when asked (yes)."""
    if len(study.cases) > studyfile.CASE_LIMIT and not yes:
        raise StudyError(
            f"{study.path}: [vary]: {len(study.cases)} cases, more than the limit of "
            f"{studyfile.CASE_LIMIT}; give --yes to run them")


def run_cases(study, jobs=None, slurm=None, progress=True, wait=True):
    """Runs the cases of the study (see runner.run_cases); the plan is written however the run
    ends, so that `study status` can gather what ran."""
    try:
        return runner.run_cases(
            study.out, study.program, study.base, study.cases, jobs=jobs, slurm=slurm,
            progress=progress, programs=study.programs, timeout=study.timeout, wait=wait,
            options=study.options, field_png=study.field_png)
    except StudyError as error:
        raise StudyError(f"{study.path}: {error}") from None
    finally:
        write_plan(study)


def case_keys(study):
    """The case hashes of the study, in order."""
    base = runner.base_values(study.program, study.base)
    return [cases.case_hash(study.program, runner.case_values(study.program, base, case),
                            study.options)
            for case in study.cases]


def write_plan(study):
    """What `status` needs to gather the study later: its varied values and case hashes."""
    marker = study.out / runner.STUDY_FILE
    base = runner.base_values(study.program, study.base)
    if not marker.exists() or cases.read_json(marker) != {"program": study.program,
                                                           "base": base}:
        return
    cases.write_json(study.out / PLAN_FILE, {
        "study_file": str(study.path.resolve()), "program": study.program,
        "names": study.names, "cases": study.cases, "keys": case_keys(study),
        "grid": not study.sampled, "optimum": study.optimum})


def seek_of(table):
    """The optimum a study seeks ([optimum] of its file), or None."""
    from study import optimum

    return optimum.Seek(**table) if table else None


def write_tables(study_dir, names, study_cases, records, grid, program, seek=None):
    """results.csv, the optimum table and the plots of the study directory; returns
    results.Written."""
    from post import material_terms

    study_dir = pathlib.Path(study_dir).resolve()
    marker = study_dir / runner.STUDY_FILE
    base = cases.read_json(marker).get("base") if marker.exists() else None
    materials = None
    if program == "kestriva" and base is not None:
        full = runner.base_values(program, base)
        materials = [material_terms.columns(runner.case_values(program, full, case))
                     for case in study_cases]
    return results.write(study_dir, names, study_cases, records, grid, program, base, seek,
                         materials)


def run_study(study_file, jobs=None, out=None, build=None, progress=False, yes=False):
    """Runs (extends, resumes) the study of study_file as `fe2d study run` does and returns its
    results table as results.csv holds it (units in the column names, a row per case, failed
    cases with status "failed"). jobs: cases at a time (default: the number of cores); out:
    the study directory instead of the file's `out`; build: the build folder of the programs.
    Raises StudyError for a study that cannot run."""
    study = studyfile.load(study_file, out=out, build=build)
    check_size(study, yes)
    records = run_cases(study, jobs, progress=progress)
    write_tables(study.out, study.names, study.cases, records, not study.sampled,
                 study.program, seek_of(study.optimum))
    return pd.read_csv(study.out / results.RESULTS_FILE)
