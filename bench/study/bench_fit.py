"""Benchmark and check of the inverse analysis (not a test: it prints figures; it runs the
example fits on the example grid, some minutes each on 2 cores).

1. The example fits through the command line with --jobs 2: examples/fit/fit.toml (starts
   30 % below), coating_b.toml (another coating, starts 30 % above) and near_bound.toml (the
   answer below the lower bound).  For each: the fitted values against the values that made
   the curve (examples/fit/make_measured.py), their standard errors, the warnings, the number
   of kestriva cases (goal: at most 80) and the wall time (goal: under 10 minutes).
2. --draws N: N noisy copies (1 % noise, seeds 1..N) of one curve of a coarse grid, each
   fitted from starts 25 % away; the spread of the fitted values against the mean reported
   standard error (they should agree within about the scatter of N draws).

  /usr/bin/python3 bench/study/bench_fit.py [--kestriva K] [--examples NAME ...] [--draws N]
"""
import argparse
import json
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time
import tomllib

import numpy as np

TOP = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = TOP / "examples" / "fit"
sys.path.insert(0, str(EXAMPLE))
sys.path.insert(0, str(TOP))

import make_measured  # noqa: E402
from post import inpdat  # noqa: E402

FIT_FILES = {"fit.toml": "measured.csv", "coating_b.toml": "measured_coating_b.csv",
             "near_bound.toml": "measured_near_bound.csv"}
MAX_CASES = 80
MAX_MINUTES = 10.0
# The coarse grid of the noise draws.
COARSE = {"nPeriod": 2, "nyLayer1": 3, "nyLayer2": 3, "nx": 12, "nxFine": 6, "Width": 0.004,
          "fineFrac": 0.3, "nStep": 10}


def fit_folder(folder, fit_file, kestriva, extra_lines=()):
    """A copy of an example fit file in folder, with its own fit directory and kestriva."""
    text = (EXAMPLE / fit_file).read_text()
    settings = tomllib.loads(text)
    for name in (settings["base"], settings["curve"]["file"]):
        if not (folder / name).exists():
            shutil.copy(EXAMPLE / name, folder / name)
    lines = [line for line in text.splitlines() if not line.startswith(("out =", "program ="))]
    lines = [f'program = "{kestriva}"', 'out = "fit_out"'] + lines + list(extra_lines)
    (folder / fit_file).write_text("\n".join(lines) + "\n")
    return settings


def run_fit(folder, fit_file):
    started = time.monotonic()
    done = subprocess.run([sys.executable, "-m", "study", "fit", fit_file, "--jobs", "2"],
                          cwd=folder, capture_output=True, text=True, timeout=3600,
                          env={"PYTHONPATH": str(TOP), "PATH": "/usr/bin:/bin"})
    wall = time.monotonic() - started
    if done.returncode != 0:
        raise SystemExit(f"{fit_file}: the fit failed:\n{done.stdout[-2000:]}{done.stderr}")
    return json.loads((folder / "fit_out" / "fit_result.json").read_text()), wall


def examples(kestriva, names):
    for fit_file in names:
        true = make_measured.EXAMPLES[FIT_FILES[fit_file]][1]
        with tempfile.TemporaryDirectory(prefix="bench_fit_") as folder:
            folder = pathlib.Path(folder)
            fit_folder(folder, fit_file, kestriva)
            result, wall = run_fit(folder, fit_file)
        print(f"{fit_file}: {result['cases']} kestriva cases (goal <= {MAX_CASES}), wall "
              f"time {wall:.0f} s = {wall / 60:.1f} min (goal < {MAX_MINUTES:g} min)")
        for name, value in true.items():
            best, error = result["best"][name], result["stderr"][name]
            error_text = "-" if error is None else f"{error:.4g}"
            print(f"  {name}: true {value:g}, fitted {best:.6g} +/- {error_text} "
                  f"({best / value - 1.0:+.2%}; {(best - value) / error if error else 0:+.2f} "
                  "standard errors)")
        print(f"  reduced chi-square {result['reduced_chi_square']:.3g}; local ends: " +
              "; ".join(f"{list(e['end'].values())} chi2 {e['chi_square']:.4g}"
                        for e in result["local_ends"]))
        for text in result["warnings"]:
            print(f"  WARNING: {text}")


def draws(kestriva, count):
    true = {"material2.sig1": 4000.0, "material2.sig2": 5000.0}
    with tempfile.TemporaryDirectory(prefix="bench_fit_draws_") as folder:
        folder = pathlib.Path(folder)
        values = inpdat.read(EXAMPLE / "inp.dat")
        values.update(COARSE)
        inpdat.write(values, folder / "coarse_inp.dat")
        # An absolute base path is taken as it is.
        depth, load = make_measured.measured_points(kestriva, true, folder / "coarse_inp.dat")
        fits, errors, started = [], [], time.monotonic()
        for seed in range(1, count + 1):
            draw = folder / f"draw_{seed}"
            draw.mkdir()
            shutil.copy(folder / "coarse_inp.dat", draw / "inp.dat")
            make_measured.write_noisy(draw / "measured.csv", depth, load, seed)
            fit_folder(draw, "fit.toml", kestriva, ["global_points = 8", "local_starts = 1"])
            text = (draw / "fit.toml").read_text()
            text = text.replace("start = 2800.0", "start = 3000.0").replace(
                "start = 3500.0", "start = 3750.0")
            (draw / "fit.toml").write_text(text)
            result, _ = run_fit(draw, "fit.toml")
            fits.append([result["best"][n] for n in true])
            errors.append([result["stderr"][n] or np.nan for n in true])
            print(f"  draw {seed}: " + ", ".join(f"{n} = {v:.5g} +/- {e:.3g}" for n, v, e in
                                                zip(true, fits[-1], errors[-1])), flush=True)
        fits, errors = np.array(fits), np.array(errors)
        print(f"{count} noise draws on the coarse grid ({time.monotonic() - started:.0f} s):")
        for j, name in enumerate(true):
            z = (fits[:, j] - true[name]) / errors[:, j]
            print(f"  {name}: mean {fits[:, j].mean():.5g} (true {true[name]:g}), spread (sd) "
                  f"{fits[:, j].std(ddof=1):.4g}, mean reported error "
                  f"{np.nanmean(errors[:, j]):.4g}, rms of (fit - true) / error "
                  f"{np.sqrt(np.nanmean(z ** 2)):.2f}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestriva", default=str(TOP / "build" / "kestriva" / "kestriva"))
    parser.add_argument("--examples", nargs="*", default=list(FIT_FILES),
                        choices=list(FIT_FILES))
    parser.add_argument("--draws", type=int, default=0)
    args = parser.parse_args()
    kestriva = str(pathlib.Path(args.kestriva).resolve())
    examples(kestriva, args.examples)
    if args.draws:
        draws(kestriva, args.draws)
    return 0


if __name__ == "__main__":
    sys.exit(main())
