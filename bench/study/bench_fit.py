"""Benchmark and check of the inverse analysis (not a test: it prints figures; every fit runs
the example grid in the axisymmetric formulation, minutes each on 2 cores).

1. The example fits through the command line with --jobs 2 (fit.toml, coating_b.toml,
   near_bound.toml, instrument.toml): the fitted values against the values that made the
   record (examples/fit/make_measured.py, make_instrument.py), (fitted - true)/error, the
   reduced chi-square, the posterior sd over the covariance error, the warnings, the number of
   kestriva cases and the wall time.
2. --draws N: N noise draws (seeds 1..N) of the instrument record, each fitted as
   instrument.toml fits it (posterior off); per value the rms of (fitted - true)/error, which
   honest errors put near 1.
3. --other: a record made with values no fit file holds (yield 5000 MPa, Et 9000 MPa), fitted
   from starts 30 % below and 30 % above them.

  /usr/bin/python3 bench/study/bench_fit.py [--kestriva K] [--examples NAME ...] [--draws N]
                                            [--other]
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

import make_instrument  # noqa: E402
import make_measured  # noqa: E402

TRUTH = {"fit.toml": make_measured.EXAMPLES["measured.csv"][1],
         "coating_b.toml": make_measured.EXAMPLES["measured_coating_b.csv"][1],
         "near_bound.toml": make_measured.EXAMPLES["measured_near_bound.csv"][1],
         "instrument.toml": dict(make_instrument.TRUE, h0=make_instrument.OFFSET)}
OTHER = {"material2.yield": 5000.0, "material2.Et": 9000.0}


def fit_folder(folder, fit_file, kestriva, replace=None):
    """A copy of an example fit file in folder with its own fit directory and kestriva;
    `replace`: (old line start, new line) pairs."""
    text = (EXAMPLE / fit_file).read_text()
    settings = tomllib.loads(text)
    for name in (settings["base"], settings["curve"]["file"]):
        if not (folder / name).exists():
            shutil.copy(EXAMPLE / name, folder / name)
    lines = [line for line in text.splitlines() if not line.startswith(("out =", "program ="))]
    for start, new in replace or ():
        lines = [new if line.startswith(start) else line for line in lines]
    lines = [f'program = "{kestriva}"', 'out = "fit_out"'] + lines
    (folder / fit_file).write_text("\n".join(lines) + "\n")


def run_fit(folder, fit_file):
    started = time.monotonic()
    done = subprocess.run([sys.executable, "-m", "study", "fit", fit_file, "--jobs", "2"],
                          cwd=folder, capture_output=True, text=True, timeout=7200,
                          env={"PYTHONPATH": str(TOP), "PATH": "/usr/bin:/bin"})
    wall = time.monotonic() - started
    if done.returncode != 0:
        raise SystemExit(f"{fit_file}: the fit failed:\n{done.stdout}\n{done.stderr}")
    return json.loads((folder / "fit_out" / "fit_result.json").read_text()), wall


def z_scores(result, truth):
    return {name: (result["best"][name] - value) / result["stderr"][name]
            for name, value in truth.items() if result["stderr"].get(name)}


def describe(name, result, truth, wall):
    print(f"\n{name}: {result['cases']} kestriva cases, wall {wall / 60:.1f} min, reduced "
          f"chi-square {result['reduced_chi_square']:.3g}")
    print(f"  {'value':<16} {'fitted':>12} {'error':>10} {'true':>10} {'off %':>8} {'z':>7}")
    for key, value in result["best"].items():
        error = result["stderr"][key]
        true = truth.get(key)
        off = "" if true in (None, 0) else f"{100.0 * (value / true - 1.0):8.2f}"
        z = "" if true is None or not error else f"{(value - true) / error:7.2f}"
        print(f"  {key:<16} {value:12.6g} {error or float('nan'):10.4g} "
              f"{'' if true is None else f'{true:10.6g}'} {off} {z}")
    checks = result.get("checks") or {}
    posterior = checks.get("posterior")
    if posterior:
        ratios = {k: v.get("sd_over_covariance_error") for k, v in
                  posterior.get("values", {}).items()}
        print(f"  posterior sd / covariance error: {ratios}")
    for text in result["warnings"]:
        print(f"  WARNING: {text}")


def examples(kestriva, names):
    for name in names:
        with tempfile.TemporaryDirectory(prefix="bench_fit_") as folder:
            folder = pathlib.Path(folder)
            fit_folder(folder, name, kestriva)
            result, wall = run_fit(folder, name)
            describe(name, result, TRUTH[name], wall)


def draws(kestriva, count):
    print(f"\n{count} noise draws of the instrument record (posterior off):")
    rows = []
    for seed in range(1, count + 1):
        with tempfile.TemporaryDirectory(prefix="bench_fit_draw_") as folder:
            folder = pathlib.Path(folder)
            make_instrument.SEED = seed
            time_s, depth, load, _ = make_instrument.record(kestriva)
            make_instrument.write(folder / "instrument.txt", time_s, depth, load)
            fit_folder(folder, "instrument.toml", kestriva,
                       [("h0 =", "h0 = { start = 0.0, min = -10.0, max = 20.0 }\n"
                                 "posterior = false")])
            result, wall = run_fit(folder, "instrument.toml")
            z = z_scores(result, TRUTH["instrument.toml"])
            rows.append(z)
            print(f"  seed {seed}: " + ", ".join(f"{k} {result['best'][k]:.6g} "
                                                  f"+/- {result['stderr'][k]:.3g} (z {v:+.2f})"
                                                  for k, v in z.items())
                  + f"; reduced chi-square {result['reduced_chi_square']:.3g}, "
                    f"{result['cases']} cases, {wall / 60:.1f} min")
    for key in rows[0]:
        values = np.array([r[key] for r in rows])
        print(f"  {key}: rms z {np.sqrt(np.mean(values ** 2)):.2f}, mean z "
              f"{values.mean():+.2f} over {len(values)} draws")


def other(kestriva):
    print(f"\nA record made with {OTHER}:")
    with tempfile.TemporaryDirectory(prefix="bench_fit_other_") as folder:
        folder = pathlib.Path(folder)
        depth, load = make_measured.measured_points(kestriva, OTHER)
        make_measured.write_noisy(folder / "measured.csv", depth, load)
        for factor in (0.7, 1.3):
            start = {k: v * factor for k, v in OTHER.items()}
            fit_folder(folder, "fit.toml", kestriva, [
                ('"material2.yield"', f'"material2.yield" = {{ start = '
                                      f'{start["material2.yield"]}, min = 2000.0, max = 8000.0 }}'),
                ('"material2.Et"', f'"material2.Et" = {{ start = {start["material2.Et"]}, '
                                   'min = 1000.0, max = 40000.0 }')])
            shutil.rmtree(folder / "fit_out", ignore_errors=True)
            result, wall = run_fit(folder, "fit.toml")
            describe(f"starts x{factor:g}", result, OTHER, wall)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kestriva", default=str(TOP / "build" / "kestriva" / "kestriva"))
    parser.add_argument("--examples", nargs="*", default=list(TRUTH))
    parser.add_argument("--draws", type=int, default=0)
    parser.add_argument("--other", action="store_true")
    args = parser.parse_args()
    kestriva = str(pathlib.Path(args.kestriva).resolve())
    examples(kestriva, args.examples)
    if args.draws:
        draws(kestriva, args.draws)
    if args.other:
        other(kestriva)


if __name__ == "__main__":
    main()
