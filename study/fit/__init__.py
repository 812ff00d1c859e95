"""Inverse analysis: the material values of a layer that reproduce a measured load-depth curve.

  python3 -m study fit FIT.toml [--jobs N | --slurm] [--map A B]

One module per part: the fit file (fitfile), the tied values (ties), the curves and residuals
(curve), the objective over the case cache (objective), the global stage (global_stage), the
local searches (local_stage), the noise and the errors (uncertainty), the warnings (warnings),
the fit itself (run), its results (report), the map of the objective (objective_map) and the
subcommand (command).  Importing the package loads only the subcommand's parser.
"""
from study.fit.command import add_fit_parser, main

__all__ = ["add_fit_parser", "main"]
