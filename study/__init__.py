"""Studies: parameter sweeps of kestriva and of the drawing process, run locally in parallel or
as a Slurm job array, with a results table and plots.

  python3 -m study run STUDY.toml     run (or extend, or resume) a study
  python3 -m study status DIR         progress of a study; gathers its results when done
  python3 -m study worker DIR INDEX   run one queued case (the executors call this)

Programs build on `run_cases` (exported here), which runs a list of cases through the case
cache of a study directory.  The package is imported lazily so that a worker loads only what
running one case needs.
"""

__all__ = ["run_cases", "StudyError", "gather"]


def __getattr__(name):
    if name == "StudyError":
        from study.errors import StudyError
        return StudyError
    if name in ("run_cases", "gather"):
        from study import runner
        return getattr(runner, name)
    raise AttributeError(f"module 'study' has no attribute {name!r}")
