"""Post-processing of the indentation and forming runs: curves, Oliver-Pharr hardness and
modulus, plots and ParaView files.  Run as ``fe2d post indentation RUN_DIR`` or ``fe2d post
plovar INPUT_SOLVER_TMP OUTPUT_SOLVER_TMP`` (``python -m post ...`` in a checkout).

For programs and notebooks, `analyse_indentation(run_dir)` is the indentation command: it
writes the same files and returns what it found (post.indentation.Outcome: the Oliver-Pharr
fit of every unloading stage in `fits`, the curve in `rows`).  The package is imported lazily,
so that readers of single files do not load the plotting."""

__all__ = ["analyse_indentation"]


def analyse_indentation(run_dir, out_dir=None, alpha_deg=None, echo=None):
    """The indentation command on run_dir (files into out_dir, default run_dir; alpha_deg the
    cone half-angle, default from "inp.dat"); prints its report through echo (print, or None
    for silence). Returns post.indentation.Outcome."""
    from post.indentation import process_run

    return process_run(run_dir, out_dir, alpha_deg, echo or (lambda *_: None))
