"""Inverse analysis: the material values of a layer that reproduce a measured load-depth curve.

  fe2d study fit FIT.toml [--jobs N | --slurm] [--map A B] [--out DIR]

One module per part: the fit file (fitfile), the tied values (ties), the record's load program
(program), the curves and residuals (curve), the objective over the case cache (objective), the
global stage (global_stage), the local searches (local_stage), the noise and the errors
(uncertainty), the surrogate of the residuals (surrogate), the posterior (posterior), other
values within the noise (alternatives), the checks of an answer that use them (answer_checks),
the warnings (warnings), the fit itself (run), its results (report), the map of the objective
(objective_map) and the subcommand (command).  Importing the package loads only the
subcommand's parser.
"""
from study.fit.command import add_fit_parser, main

__all__ = ["add_fit_parser", "main"]
