"""The umbrella command of the tools: `fe2d TOOL ...` runs the command line of one package.

  fe2d post indentation RUN_DIR | post plovar IN OUT | post curve FILE    (post-processing)
  fe2d study run STUDY.toml | study status DIR | study fit FIT.toml       (studies and fits)
  fe2d drawing schedule SCHEDULE.toml                                     (pass schedules)

Each is the same as `python -m TOOL ...` with the interpreter of the installation.
"""
import argparse
import importlib
import sys

from fe2d import invocation

# Each tool's command line: its module and what it does.
TOOLS = {"post": ("post.cli", "post-processing of indentation runs, forming steps and "
                  "measured load-depth records"),
         "study": ("study.cli", "parameter studies of kestriva and the drawing process, "
                   "locally or on Slurm, and the fit of material values to a measured curve"),
         "drawing": ("drawing.cli", "the drawing process: pass schedules")}


def run(argv, words):
    """Runs the tool named by argv[0] with the rest of argv; words started the umbrella."""
    parser = argparse.ArgumentParser(
        prog=invocation.shown(words),
        description="The tools of kestriva and libplovar: " + ", ".join(TOOLS) + ".",
        epilog="Each tool has its own --help: " + "; ".join(
            f"{name}: {text}" for name, (_, text) in TOOLS.items()) + ".")
    parser.add_argument("tool", choices=list(TOOLS), help="the tool to run")
    parser.add_argument("arguments", nargs="*", help="the tool's subcommand and its "
                        "arguments")
    args = parser.parse_args(argv[:1])
    invocation.ran_umbrella(words)
    module = importlib.import_module(TOOLS[args.tool][0])
    return module.main(argv[1:])


def main():
    """The console command `fe2d`."""
    return run(sys.argv[1:], invocation.script_words(sys.argv[0]))
