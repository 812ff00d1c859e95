"""Runs one case of a study directory and writes its completion record.

Both executors (local and Slurm) run `python3 -m study worker DIR INDEX`, which runs the case
at position INDEX of the queue DIR/queue.json, so a case gives the same record wherever it ran.
The record is written only after the program ended; a worker that is killed leaves none, and
the case counts as not run.  A program that stops with an error gives a record of a failed
case carrying the program's own message.
"""
import math
import pathlib
import subprocess
import time

from study import cases

QUEUE_FILE = "queue.json"


class WorkerError(Exception):
    """The worker cannot run the case at all (no queue, no case file)."""


def queued_case(study_dir, index):
    """The case directory at position index of the study's queue."""
    path = pathlib.Path(study_dir) / QUEUE_FILE
    try:
        queue = cases.read_json(path)
    except (OSError, ValueError) as error:
        raise WorkerError(f"{path}: cannot be read ({error})") from None
    if not 0 <= index < len(queue):
        raise WorkerError(f"{path}: no case {index} (the queue holds {len(queue)})")
    return pathlib.Path(study_dir) / queue[index]


def run_index(study_dir, index):
    """Runs the queued case unless it has a whole record, holding the case's lock meanwhile (a
    worker that finds the case running waits for it and takes its record)."""
    folder = queued_case(study_dir, index)
    with cases.case_lock(folder):
        if cases.record_problem(folder) is None:
            return cases.read_json(folder / cases.RECORD_FILE)
        cases.discard_record(folder)
        return run_case(folder)


def run_case(folder):
    """Runs the case in folder and writes its record; returns the record."""
    folder = pathlib.Path(folder)
    try:
        case = cases.read_json(folder / cases.CASE_FILE)
    except (OSError, ValueError) as error:
        raise WorkerError(f"{folder / cases.CASE_FILE}: cannot be read ({error})") from None
    runner = _RUNNERS[case["program"]]
    start = time.monotonic()
    status, code, message, outputs = runner(folder, case)
    record = {"hash": case["hash"], "status": status, "exit_code": code, "message": message,
              "run_time": time.monotonic() - start, "outputs": outputs,
              "files": _result_files(folder, case["program"]) if status == "ok" else [],
              "finished": time.strftime("%Y-%m-%dT%H:%M:%S%z")}
    cases.write_json(folder / cases.RECORD_FILE, record)
    return record


def _result_files(folder, program):
    """The result files of a finished case that its outputs come from; the record lists them,
    so that a case whose files were deleted runs again."""
    if program == "kestriva":
        names = ["log.txt", "gr2d.txt"] + sorted(p.name for p in folder.glob("visual_*.tmp"))
    elif program == "schedule":
        names = sorted(str(p.relative_to(folder)) for p in folder.glob("pass_*/solver.tmp"))
    else:
        names = ["solver.tmp"]
    return [name for name in names if (folder / name).is_file()]


def _last_line(*texts):
    for text in texts:
        lines = [line.strip() for line in text.splitlines() if line.strip()]
        if lines:
            return lines[-1]
    return ""


def _stop_message(program, code, stdout, stderr):
    if code < 0:
        return f"{program} was ended by signal {-code}"
    return _last_line(stdout, stderr) or f"{program} ended with status {code}"


# ---------------------------------------------------------------------------------------------
# kestriva: runs in the case directory on its "inp.dat"; Enter at the end comes from an empty
# standard input.

def kestriva_command(program, options=None):
    """The command line of a kestriva run with the run options of a study or fit:
    `formulation` ("specified" or "axisymmetric"), `tip_radius` (mm), `solver` ("progon" or
    "sparse"), `friction` (Coulomb's coefficient on the indenter face), `stages` (the path of a
    stage file that replaces the stages of inp.dat), `events` (true: the contact events
    inside the steps logged too) and `plasticity` ("deformation" or "incremental"); none
    given, the program alone."""
    options = options or {}
    command = [str(program)]
    if "formulation" in options:
        command += ["--formulation", str(options["formulation"])]
    if "tip_radius" in options:
        command += ["--tip-radius", repr(float(options["tip_radius"]))]
    if "solver" in options:
        command += ["--solver", str(options["solver"])]
    if "friction" in options:
        command += ["--friction", repr(float(options["friction"]))]
    if "stages" in options:
        command += ["--stages", str(options["stages"])]
    if options.get("events"):
        command += ["--events"]
    if "plasticity" in options:
        command += ["--plasticity", str(options["plasticity"])]
    return command


def _run_kestriva(folder, case):
    program = case["programs"]["kestriva"]
    console = folder / cases.CONSOLE_FILE
    try:
        with open(console, "w") as out, open(folder / "stderr.txt", "w") as err:
            done = subprocess.run(kestriva_command(program, case.get("options")), cwd=folder, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=err, timeout=case.get("timeout"))
    except subprocess.TimeoutExpired:
        return "failed", None, f"kestriva did not end within {case['timeout']} s", {}
    except OSError as error:
        return "failed", None, f"{program} cannot be started: {error.strerror}", {}
    stdout = console.read_text(errors="replace")
    stderr = (folder / "stderr.txt").read_text(errors="replace")
    if done.returncode != 0:
        return "failed", done.returncode, _stop_message("kestriva", done.returncode, stdout,
                                                        stderr), {}
    outputs, notes = kestriva_outputs(folder)
    if not any(name.startswith("P_max_mN.") for name in outputs):
        # A run that made no loading step has no result to report.
        return "failed", 0, "; ".join(notes + ["kestriva made no loading step"]), outputs
    return "ok", 0, "; ".join(notes), outputs


def kestriva_outputs(folder):
    """Per loading stage n the largest load P_max_mN.n and depth h_max_um.n with the contact
    area A_um2.n at the largest depth; per unloading stage n the Oliver-Pharr hardness H_GPa.n
    and reduced modulus E_r_GPa.n; `unsettled` counts the steps the log marks as unsettled,
    `contact_at_edge` the loading stages whose contact reached the specimen's edge (their
    hardness is NaN: the specimen was too narrow for the indent).  Returns the outputs and the
    notes of the readers."""
    from post.kestriva_files import RunFileError, at_edge, classify_rows, depth_um, load_mN, \
        read_inp, read_log
    from post.oliver_pharr import FitError, analyse_stage

    notes, outputs = [], {}
    try:
        run = read_inp(folder / "inp.dat")
        rows = read_log(folder / "log.txt", notes)
        stages = classify_rows(rows, run, notes)
    except RunFileError as error:
        return outputs, notes + [str(error)]
    outputs["unsettled"] = sum(row.unsettled for row in rows)
    outputs["contact_at_edge"] = 0
    for stage in stages:
        n = stage.number
        if stage.loading:
            if not stage.rows:
                continue
            deepest = max(stage.rows, key=lambda row: depth_um(row.values))
            outputs[f"P_max_mN.{n}"] = max(load_mN(row.values) for row in stage.rows)
            outputs[f"h_max_um.{n}"] = depth_um(deepest.values)
            outputs[f"A_um2.{n}"] = deepest.values[3] * 1e6
            if any(at_edge(row.values, run.width_mm) for row in stage.rows):
                outputs["contact_at_edge"] += 1
                notes.append(f"stage {n}: the contact reached the specimen's edge (Width "
                             f"{run.width_mm * 1000.0:g} um)")
            continue
        try:
            fit = analyse_stage(stage, math.radians(run.alpha_deg), run.width_mm)
        except FitError as error:
            notes.append(f"stage {n}: no Oliver-Pharr values: {error}")
            outputs[f"H_GPa.{n}"] = outputs[f"E_r_GPa.{n}"] = math.nan
            continue
        outputs[f"H_GPa.{n}"] = fit.H
        outputs[f"E_r_GPa.{n}"] = fit.E_r
    return outputs, notes


# ---------------------------------------------------------------------------------------------
# drawing: one forming step of the drawing process through the host program. The outputs are
# the fields of drawing.StepResult, the status of the step among them ("settled",
# "flow_unsettled", "strain_frozen", with unconverged, trace_cut and missed).

def _run_drawing(folder, case):
    import dataclasses

    import drawing

    values = dict(case["values"])
    nr = values.pop("nr")
    process = drawing.Process(**values)
    programs = case["programs"]
    try:
        call, result = drawing.run_step(process, nr, str(folder), host=programs.get("host"),
                                        lib=programs.get("lib"), timeout=case.get("timeout"),
                                        solver=(case.get("options") or {}).get("solver"))
    except subprocess.TimeoutExpired:
        return "failed", None, f"PLOVAR did not end within {case['timeout']} s", {}
    except (OSError, ValueError, ZeroDivisionError) as error:
        return "failed", None, f"the drawing state cannot be built: {error}", {}
    (folder / cases.CONSOLE_FILE).write_text(call.stdout + call.stderr)
    if result is None:
        return "failed", call.returncode, _stop_message("PLOVAR", call.returncode, call.stdout,
                                                        call.stderr), {}
    outputs = dataclasses.asdict(result)
    if not outputs.get("res1", 0.0) > 0.0:
        # Drawing pulls the bar through the die: a forming stress that is not positive is no
        # drawing step (material moving backwards or not at all).
        return "failed", 0, f"no drawing: the forming stress res1 = {outputs.get('res1')} MPa " \
                            "is not positive", outputs
    if case.get("field_png"):
        drawing.write_picture(process, result, str(folder))
    return "ok", 0, "", outputs


# ---------------------------------------------------------------------------------------------
# schedule: a drawing pass schedule, one PLOVAR call per pass in the case's pass_N folders. The
# outputs are per pass N `passN.<column>` of drawing.schedule.CASE_COLUMNS and for the schedule
# its worst pass (drawing.schedule.schedule_outputs).

def _run_schedule(folder, case):
    from drawing.schedule import run_schedule, schedule_outputs
    from drawing.schedule_file import ScheduleError, from_flat
    from plovar_io import PlovarError

    programs = case["programs"]
    try:
        schedule = from_flat(case["values"], str(folder / cases.CASE_FILE))
        runs = run_schedule(schedule, str(folder), host=programs.get("host"),
                            lib=programs.get("lib"), timeout=case.get("timeout"))
    except subprocess.TimeoutExpired:
        return "failed", None, f"a PLOVAR call did not end within {case['timeout']} s", {}
    except (ScheduleError, PlovarError, OSError, ValueError, ZeroDivisionError) as error:
        return "failed", None, str(error), {}
    return "ok", 0, "", schedule_outputs(schedule, runs)


_RUNNERS = {"kestriva": _run_kestriva, "drawing": _run_drawing, "schedule": _run_schedule}
