"""The fit for programs and notebooks: `run_fit` runs a fit file through the `study fit`
command itself and returns what its fit_result.json holds."""
import argparse
import json

from study.errors import StudyError


def run_fit(fit_file, jobs=None, slurm=False, map_values=None):
    """Runs the fit of fit_file as `fe2d study fit FIT_FILE` does (the report printed, every
    file written into the fit directory; jobs: cases at a time, slurm: as Slurm job arrays,
    map_values: two fitted values to map the objective over, as --map). Returns the contents of
    fit_result.json: "best" and "stderr" (name -> value, in "units"), "correlation",
    "chi_square", "reduced_chi_square", "warnings", "tied", "cases", ... Raises StudyError
    when the fit does not run (the command's message is printed)."""
    from study.fit.command import main
    from study.fit.fitfile import read_fit_file
    from study.fit.report import RESULT_JSON

    arguments = argparse.Namespace(fit_file=str(fit_file), jobs=jobs, slurm=slurm,
                                   map=list(map_values) if map_values else None, out=None)
    status = main(arguments)
    if status != 0:
        raise StudyError(f"{fit_file}: the fit did not run (status {status}; the message is "
                         "above)")
    result = read_fit_file(fit_file).out / RESULT_JSON
    return json.loads(result.read_text(encoding="utf-8"))
