"""Whole runs of both programs on both back ends, progon and the sparse direct solver: CPU time
and peak memory of each run (from /usr/bin/time), and how far the sparse run's results lie from
progon's, field by field.

kestriva: the shipped indentation example and its grid refined by 2 and 4 (half and a quarter
of the node spacing: nyLayer1, nyLayer2 and nx become 2n-1 and 4n-3, nxFine 2n and 4n), all of
its load stages; --large adds the grid refined by 13 (86 562 nodes) through one loading stage
of 5 steps, with the sparse back end only. PLOVAR: the drawing example's step on 16 and 32
radial cells (992 and 3 840 elements); --large adds 62 cells (14 756 elements), sparse only.

    python bench/progon/bench_backends.py [--build build]

Runs one at a time; the table goes to the console and, with --out, to a CSV file."""
import argparse
import csv
import os
import pathlib
import subprocess
import sys
import tempfile

import numpy as np

import drawing
import plovar_io
from post import inpdat, kestriva_files

TOP = pathlib.Path(__file__).resolve().parents[2]
EXAMPLE = TOP / "examples" / "indentation" / "inp.dat"


def timed(command, cwd, env=None):
    """Runs command in cwd; returns (CPU seconds, peak resident MB)."""
    stats = pathlib.Path(cwd) / "time.txt"
    with open(pathlib.Path(cwd) / "console.txt", "w") as console:
        subprocess.run(["/usr/bin/time", "-o", str(stats), "-f", "%U %S %M"] + command,
                       cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=console, check=True)
    user, system, kb = stats.read_text().split()[-3:]
    return float(user) + float(system), float(kb) / 1024.0


def refined(factor):
    """The example's run description with the node spacing divided by factor."""
    values = inpdat.read(EXAMPLE)
    for name in ("nyLayer1", "nyLayer2", "nx"):
        values[name] = factor * (values[name] - 1) + 1
    values["nxFine"] = factor * values["nxFine"]
    return values


def one_stage(values, steps):
    """values with one loading stage of `steps` steps to the first stage's depth."""
    values = {k: v for k, v in values.items() if not k.startswith("dLoad.")}
    depth = inpdat.read(EXAMPLE)["dLoad.1"]
    values.update({"nLoad": 1, "nStep": steps, "dLoad.1": depth})
    return values


def kestriva_run(program, values, solver, folder):
    folder.mkdir()
    (folder / "inp.dat").write_text(inpdat.text(values))
    command = [str(program)] + (["--solver", solver] if solver != "progon" else [])
    return timed(command, folder)


def kestriva_fields(folder):
    """Log rows and the node values of every result file of a finished run."""
    notes = []
    rows = np.array([row.values for row in kestriva_files.read_log(folder / "log.txt", notes)],
                    dtype=float)
    visuals = {p.name: kestriva_files.read_visual(p, notes).values
               for p in sorted(folder.glob("visual_*.tmp"))}
    return rows, visuals


def largest_difference(a, b):
    """Largest absolute difference and the same relative to the largest magnitude of a."""
    diff = float(np.max(np.abs(a - b))) if a.size else 0.0
    scale = float(np.max(np.abs(a))) if a.size else 0.0
    return diff, diff / scale if scale else 0.0


def kestriva_agreement(progon_dir, sparse_dir):
    """Per log column and per result-file field: (largest abs, largest rel) difference."""
    rows_p, vis_p = kestriva_fields(progon_dir)
    rows_s, vis_s = kestriva_fields(sparse_dir)
    out = {}
    for c, name in enumerate(kestriva_files.LOG_COLUMNS):
        out["log " + name] = largest_difference(rows_p[:, c], rows_s[:, c])
    for f, name in enumerate(kestriva_files.VISUAL_FIELDS):
        pairs = [largest_difference(vis_p[k][:, f], vis_s[k][:, f]) for k in vis_p]
        out["visual " + name] = (max(p[0] for p in pairs), max(p[1] for p in pairs))
    return out


def plovar_call(host, lib, nr, solver, folder):
    folder.mkdir()
    plovar_io.write_input(str(folder), drawing.build(drawing.Process(), nr))
    env = dict(os.environ, PLOVAR_SOLVER=solver)
    cpu, mb = timed([str(host), "--lib", str(lib), "--dir", str(folder), "PLOVAR", "0"],
                    folder, env)
    return cpu, mb, plovar_io.output_of(plovar_io.read_call_status(str(folder)), str(folder))


def plovar_agreement(a, b):
    out = {}
    for name in ("vel", "smean", "epi", "temp", "sigi"):
        out[name] = largest_difference(np.asarray(getattr(a, name)), np.asarray(getattr(b, name)))
    for name in ("res1", "res2"):
        out[name] = largest_difference(np.array([getattr(a, name)]), np.array([getattr(b, name)]))
    return out


def report(agreement):
    for name, (diff, rel) in agreement.items():
        print(f"    {name:18s} max abs {diff:10.3e}  rel {rel:10.3e}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=str(TOP / "build"))
    parser.add_argument("--grids", type=int, nargs="*", default=[1, 2, 4])
    parser.add_argument("--cells", type=int, nargs="*", default=[16, 32])
    parser.add_argument("--large", action="store_true")
    parser.add_argument("--out")
    args = parser.parse_args()
    build = pathlib.Path(args.build).resolve()  # the runs start in their own folders
    kestriva = build / "kestriva" / "kestriva"
    host, lib = build / "tools" / "plovar_host", build / "plovar" / "libplovar.so"
    table = []
    with tempfile.TemporaryDirectory(prefix="bench_backends_") as tmp:
        work = pathlib.Path(tmp)
        cases = [(f"example x{f}", refined(f), ("progon", "sparse"))
                 for f in args.grids]
        if args.large:
            cases.append(("x13, 1 stage of 5 steps", one_stage(refined(13), 5), ("sparse",)))
        for grid, values, solvers in cases:
            for solver in solvers:
                folder = work / f"k_{len(table)}_{solver}"
                cpu, mb = kestriva_run(kestriva, values, solver, folder)
                console = (folder / "console.txt").read_text().split()
                nodes = int(console[console.index("nodes") + 2])
                table.append({"program": "kestriva", "grid": grid, "size": nodes,
                              "solver": solver, "cpu_s": round(cpu, 2), "peak_MB": round(mb, 1)})
                print(table[-1], flush=True)
            if len(solvers) == 2:
                report(kestriva_agreement(work / f"k_{len(table) - 2}_progon",
                                          work / f"k_{len(table) - 1}_sparse"))
        cells = list(args.cells) + ([62] if args.large else [])
        for nr in cells:
            solvers = ("progon", "sparse") if nr in args.cells else ("sparse",)
            outputs = {}
            for solver in solvers:
                cpu, mb, outputs[solver] = plovar_call(host, lib, nr, solver,
                                                       work / f"p_{nr}_{solver}")
                table.append({"program": "PLOVAR", "grid": f"{nr} radial cells",
                              "size": outputs[solver].nel, "solver": solver,
                              "cpu_s": round(cpu, 2), "peak_MB": round(mb, 1),
                              "status": outputs[solver].status})
                print(table[-1], flush=True)
            if len(outputs) == 2:
                report(plovar_agreement(outputs["progon"], outputs["sparse"]))
    if args.out:
        with open(args.out, "w", newline="") as stream:
            fields = list(dict.fromkeys(key for row in table for key in row))
            writer = csv.DictWriter(stream, fieldnames=fields, restval="")
            writer.writeheader()
            writer.writerows(table)


if __name__ == "__main__":
    sys.exit(main())
