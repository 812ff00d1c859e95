"""Studies: parameter sweeps of kestriva and of the drawing process, run locally in parallel or
as a Slurm job array, with a results table and plots, and the fit of material values to a
measured load-depth curve (study.fit).

  fe2d study run STUDY.toml     run (or extend, or resume) a study
  fe2d study status DIR         progress of a study; gathers its results when done
  fe2d study fit FIT.toml       fit material values of kestriva's input to a measured curve
  fe2d study worker DIR INDEX   run one queued case (the executors call this)

(`python -m study ...` in a checkout.)  For programs and notebooks: `run_study` (a study file
-> its results table, a pandas DataFrame), `run_fit` (a fit file -> what fit_result.json
holds), and `run_cases`, which runs a list of cases through the case cache of a study
directory.  The package is imported lazily so that a worker loads only what running one case
needs.
"""

__all__ = ["run_study", "run_fit", "run_cases", "StudyError", "gather"]


def __getattr__(name):
    if name == "StudyError":
        from study.errors import StudyError
        return StudyError
    if name in ("run_cases", "gather"):
        from study import runner
        return getattr(runner, name)
    if name == "run_study":
        from study.study_run import run_study
        return run_study
    if name == "run_fit":
        from study.fit_run import run_fit
        return run_fit
    raise AttributeError(f"module 'study' has no attribute {name!r}")
