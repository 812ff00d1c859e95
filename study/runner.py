"""Runs a list of cases of one program on one base input through the case cache.

`run_cases` is the entry of the study command and of the programs that build on it (the
inverse analysis): it gives every case its hash-named directory under the study directory, runs
the cases without a completion record with the local executor or as a Slurm job array, and
returns one record per case in the order asked for.
"""
import contextlib
import dataclasses
import fcntl
import math
import pathlib

from fe2d import programs as programs_found
from post import inpdat, material_terms
from study import cases
from study import slurm as slurm_executor
from study.errors import StudyError
from study.worker import QUEUE_FILE

STUDY_FILE = "study.json"
DRAWING_NR = "nr"
DRAWING_REDUCTION = "reduction"
SCHEDULE = "schedule"            # a drawing pass schedule (drawing.schedule_file)


__all__ = ["StudyError", "run_cases", "gather"]


# ---------------------------------------------------------------------------------------------
# Programs

# The programs each study program runs, by their role in a case, and their names.
PROGRAM_ROLES = {"kestriva": {"kestriva": programs_found.KESTRIVA},
                 "drawing": {"host": programs_found.HOST, "lib": programs_found.LIBRARY},
                 SCHEDULE: {"host": programs_found.HOST, "lib": programs_found.LIBRARY}}


def default_programs(program, build=None, given=None):
    """The programs of a study of program, by role: those given (a dict role -> path, paths of
    a file already taken from its folder), else those of the build folder build, else the ones
    found (fe2d.programs: the environment, the PATH and installed prefix, the repository's
    build folder). StudyError names a program found nowhere and the places searched."""
    given = given or {}
    try:
        return {role: programs_found.find(name, given.get(role), build)
                for role, name in PROGRAM_ROLES[program].items()}
    except programs_found.ProgramNotFound as missing:
        raise StudyError(str(missing)) from None


def check_programs(programs):
    """The programs named by role, each found (see default_programs) and absolute."""
    try:
        return {role: programs_found.find(_ROLE_NAMES[role], path)
                for role, path in programs.items()}
    except programs_found.ProgramNotFound as missing:
        raise StudyError(str(missing)) from None


_ROLE_NAMES = {role: name for roles in PROGRAM_ROLES.values() for role, name in roles.items()}


# ---------------------------------------------------------------------------------------------
# Parameters of the two programs

def _drawing_fields():
    import drawing
    return {f.name: f.type for f in dataclasses.fields(drawing.Process)}


def parameter_names(program):
    """The names a case may set."""
    if program == "kestriva":
        return list(inpdat.NAMES) + list(material_terms.NAMES)
    if program == SCHEDULE:
        return ["fric", "speed", "ratio_limit", "nr", "bar.<value>", "passN.<value>"]
    return list(_drawing_fields()) + [DRAWING_NR, DRAWING_REDUCTION]


def parameter_kind(program, name):
    """int or float: the kind of a parameter; StudyError for an unknown name."""
    if program == "kestriva":
        if material_terms.is_term(name):
            return float
        try:
            return inpdat.kind(name)
        except inpdat.InpDatError as error:
            raise StudyError(f"{error}; or a material in the terms "
                             + ", ".join(material_terms.NAMES)) from None
    if program == SCHEDULE:
        from drawing.schedule_file import ScheduleError, value_kind
        try:
            return value_kind(name)
        except ScheduleError as error:
            raise StudyError(str(error)) from None
    fields = _drawing_fields()
    if name == DRAWING_NR or fields.get(name) in (int, "int"):
        return int
    if name in fields or name == DRAWING_REDUCTION:
        return float
    raise StudyError(f"{name!r} is not a parameter of the drawing process; valid names: "
                     + ", ".join(parameter_names(program)))


def coerce(program, name, value):
    """The value as its parameter's kind; StudyError for a wrong type."""
    wanted = parameter_kind(program, name)
    try:
        return inpdat.as_kind(name, value, wanted)
    except inpdat.InpDatError as error:
        raise StudyError(str(error)) from None


def base_values(program, base):
    """The full values of the base input: an "inp.dat" (path) or a dict for kestriva, a dict
    of process values (and `nr`) for drawing."""
    if program == "kestriva":
        if isinstance(base, dict):
            values = dict(base)
        else:
            try:
                values = inpdat.read(base)
            except inpdat.InpDatError as error:
                raise StudyError(str(error)) from None
        try:
            return inpdat.complete(values)
        except inpdat.InpDatError as error:
            raise StudyError(f"base input: {error}") from None
    if program == SCHEDULE:
        from drawing.schedule_file import ScheduleError, flat_values
        try:
            return flat_values(base)
        except ScheduleError as error:
            raise StudyError(f"base schedule: {error}") from None
    if program != "drawing":
        raise StudyError(f"program {program!r}: expected one of {', '.join(cases.PROGRAMS)}")
    import drawing
    values = dataclasses.asdict(drawing.Process())
    values[DRAWING_NR] = drawing.DEFAULT_NR
    return _drawing_values(values, dict(base or {}), "base input")


def _drawing_values(values, changes, what):
    values = dict(values)
    reduction = changes.pop(DRAWING_REDUCTION, None)
    for name, value in changes.items():
        values[name] = coerce("drawing", name, value)
    if reduction is not None:
        if "r1" in changes:
            raise StudyError(f"{what}: give either r1 or reduction, not both")
        reduction = coerce("drawing", DRAWING_REDUCTION, reduction)
        if not 0.0 < reduction < 100.0:
            raise StudyError(f"{what}: reduction = {reduction:g} %: expected 0 < reduction "
                             "< 100")
        # Reduction of area in percent: r1 = r0 sqrt(1 - reduction / 100).
        values["r1"] = values["r0"] * math.sqrt(1.0 - reduction / 100.0)
    if values[DRAWING_NR] < 1:
        raise StudyError(f"{what}: nr = {values[DRAWING_NR]}: expected at least 1")
    return values


def case_values(program, base, changes):
    """The full input of a case: the base values with the case's changes.  For kestriva a
    change of nLoad drops the base's stages beyond it, and a stage beyond the base's nLoad
    given without nLoad extends the stage table to it."""
    if program == "drawing":
        return _drawing_values(base, dict(changes), "case")
    if program == SCHEDULE:
        from drawing.schedule_file import with_changes
        return with_changes(base, {name: coerce(program, name, value)
                                   for name, value in changes.items()})
    values = dict(base)
    changes = {name: coerce(program, name, value) for name, value in changes.items()}
    stages = [int(name[6:]) for name in changes if name.startswith("dLoad.")]
    if "nLoad" in changes:
        beyond = [k for k in stages if k > changes["nLoad"]]
        if beyond:
            raise StudyError(f"case {changes}: dLoad.{max(beyond)} lies beyond nLoad = "
                             f"{changes['nLoad']}")
        values = {k: v for k, v in values.items()
                  if not k.startswith("dLoad.") or int(k[6:]) <= changes["nLoad"]}
    elif stages and max(stages) > values["nLoad"]:
        changes["nLoad"] = max(stages)
    try:
        return inpdat.complete(material_terms.apply(values, changes))
    except (inpdat.InpDatError, material_terms.MaterialTermError) as error:
        raise StudyError(f"case {changes}: {error}") from None


# ---------------------------------------------------------------------------------------------
# The study directory

@contextlib.contextmanager
def study_directory(out_dir, program, base):
    """Opens (creates) the study directory for one program and base input, locked against a
    second run in it.  A directory of another program or base input, or a folder that is not
    a study directory, is refused."""
    out_dir = pathlib.Path(out_dir)
    marker = out_dir / STUDY_FILE
    if out_dir.exists() and not out_dir.is_dir():
        raise StudyError(f"{out_dir} is not a directory")
    if out_dir.is_dir() and not marker.exists() and any(out_dir.iterdir()):
        raise StudyError(f"{out_dir} holds files but no {STUDY_FILE}: it is not a study "
                         "directory (a study keeps its cases in a directory of its own)")
    out_dir.mkdir(parents=True, exist_ok=True)
    with open(out_dir / ".lock", "w") as lock:
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            raise StudyError(f"{out_dir}: another study run is using this directory") from None
        identity = {"program": program, "base": base}
        if marker.exists():
            known = cases.read_json(marker)
            if known.get("program") != program:
                raise StudyError(f"{out_dir} holds cases of {known.get('program')}, not of "
                                 f"{program}: use another study directory")
            if known.get("base") != base:
                changed = sorted(k for k in set(base) | set(known.get("base", {}))
                                 if base.get(k) != known["base"].get(k))
                raise StudyError(f"{out_dir} holds cases of another base input (differing: "
                                 f"{', '.join(changed)}): use another study directory")
        else:
            cases.write_json(marker, identity)
        yield out_dir


def unfinished_message(out_dir, key):
    """Why a case has no completion record after its executor ended."""
    log = pathlib.Path(out_dir) / key / "worker.txt"
    text = log.read_text(errors="replace").strip() if log.exists() else ""
    last = text.splitlines()[-1] if text else ""
    return "the case ended without a completion record" + (f": {last}" if last else "")


def run_cases(out_dir, program, base, cases_list, *, jobs=None, slurm=None, progress=True,
              programs=None, timeout=None, wait=True, options=None, field_png=False):
    """Runs every case (a dict of changed values over the base input) that has no completion
    record yet, and returns one record per case in order:
    {"hash", "dir", "status" ("ok" | "failed"), "exit_code", "message", "run_time",
    "outputs"}.

    program: "kestriva" (base: path of an "inp.dat" or a dict of its values) or "drawing"
    (base: dict of process values and `nr`).  jobs: concurrent local cases (default: the
    number of cores); slurm: dict of [slurm] settings to run as a job array instead.
    programs: the programs to run by role (default: the ones found, see default_programs); timeout:
    seconds a case may run; options: kestriva run options (`formulation`, `tip_radius`);
    field_png: each drawing case also draws its fields into fields.png.  With slurm and wait
    False, returns None after submitting."""
    if program not in cases.PROGRAMS:
        raise StudyError(f"program {program!r}: expected one of {', '.join(cases.PROGRAMS)}")
    base = base_values(program, base)
    full = [case_values(program, base, changes) for changes in cases_list]
    programs = default_programs(program, given=programs)
    with study_directory(out_dir, program, base) as out_dir:
        keys = [cases.prepare(out_dir, program, values, programs, timeout, options, field_png)
                for values in full]
        pending = list(dict.fromkeys(k for k in keys if cases.read_record(out_dir, k) is None))
        if pending:
            _refuse_while_a_job_runs(out_dir)
            cases.write_json(out_dir / QUEUE_FILE, pending)
            if slurm is not None:
                job = slurm_executor.submit(out_dir, pending, slurm)
                if not wait:
                    return None
                slurm_executor.wait(out_dir, job, pending, progress, slurm.get("poll"))
            else:
                from study.local import run_local
                run_local(out_dir, pending, jobs, progress)
        return gather(out_dir, keys)


def _refuse_while_a_job_runs(out_dir):
    """The queue of a study directory belongs to its Slurm job while the job runs."""
    job = slurm_executor.read_job(out_dir)
    if job is None:
        return
    try:
        active = slurm_executor.active_tasks(job["job_id"])
    except StudyError:
        return          # no Slurm here: the job cannot be running on this machine
    if active:
        from fe2d.invocation import command_line
        raise StudyError(f"{out_dir}: Slurm job {job['job_id']} still runs cases of this "
                         f"directory; wait for it ({command_line('study', 'status', out_dir)})")


def gather(out_dir, keys):
    """The records of the cases keys; a case without one is reported failed (and runs again
    next time)."""
    out = []
    for key in keys:
        record = cases.read_record(out_dir, key)
        if record is None:
            record = {"status": "failed", "exit_code": None,
                      "message": unfinished_message(out_dir, key), "run_time": math.nan,
                      "outputs": {}}
        out.append(cases.public_record(out_dir, key, record))
    return out
