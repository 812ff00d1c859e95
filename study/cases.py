"""The case cache of a study directory.

Every case lives in a directory of its own under the study directory, named by a short hash of
the case's full input (the program and the exact input it reads), so that a case already run is
found again whatever study or call asks for it.  A case directory holds:

  case.json     what the worker needs: the program, the input values, the programs to run
  inp.dat       (kestriva) the run description written from the values
  console.txt   the program's console output
  record.json   the completion record, written atomically after the program ended

A case is finished exactly when record.json holds a whole record (`record_problem`): a case
killed while it ran has none and is run again, and so is a case whose record is damaged or
incomplete (unreadable, not a record, wrong types, an "ok" record without outputs, a result file
it lists gone); `prepare` then removes the record with a line on the console.  While a worker runs
a case it holds the case's lock (`case_lock`), so that no second worker runs it at once.
"""
import hashlib
import json
import numbers
import os
import pathlib
import shutil
import sys
import tempfile

from plovar_io.pid_lock import pid_lock
from post import inpdat

PROGRAMS = ("kestriva", "drawing", "schedule")
CASE_FILE = "case.json"
RECORD_FILE = "record.json"
CONSOLE_FILE = "console.txt"
LOCK_FILE = ".case.lock"
STATUSES = ("ok", "failed")
HASH_LENGTH = 12


def canonical_input(program, values):
    """The exact input of a case as text: the run description for kestriva, the sorted process
    values for drawing and schedule."""
    if program == "kestriva":
        return inpdat.text(values)
    return json.dumps(values, sort_keys=True)


def case_hash(program, values, options=None):
    """Short hash naming the case directory of the program's run on these values.  The run
    options of kestriva (`formulation`, `tip_radius`) enter it only when given, so a case without
    them keeps the name it always had."""
    text = f"{program}\n{canonical_input(program, values)}"
    if options:
        text += "\n" + json.dumps(options, sort_keys=True)
    digest = hashlib.sha256(text.encode())
    return digest.hexdigest()[:HASH_LENGTH]


def write_atomic(path, text):
    """Writes text to path so that path holds either its old content or all of the new one."""
    path = pathlib.Path(path)
    fd, temporary = tempfile.mkstemp(prefix="." + path.name + ".", suffix=".part", dir=path.parent)
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as stream:
            stream.write(text)
            stream.flush()
            os.fsync(stream.fileno())
        os.replace(temporary, path)
    except BaseException:
        if os.path.exists(temporary):
            os.unlink(temporary)
        raise


def write_json(path, data):
    write_atomic(path, json.dumps(data, indent=1, sort_keys=True) + "\n")


def read_json(path):
    with open(path, encoding="utf-8") as stream:
        return json.load(stream)


def prepare(out_dir, program, values, programs, timeout=None, options=None, field_png=False):
    """Creates (or refreshes, if unfinished) the case directory of values; returns its hash.
    options: the kestriva run options of the case (`formulation`, `tip_radius`; see
    study.worker.kestriva_command), or None for the default run; field_png (drawing) asks the
    case to draw its fields, no part of the hash.  A damaged record is removed, with a line on
    the console, so that the case runs again."""
    key = case_hash(program, values, options)
    folder = pathlib.Path(out_dir) / key
    if os.path.lexists(folder / RECORD_FILE):
        problem = record_problem(folder)
        if problem is None:
            return key
        print(f"{folder / RECORD_FILE}: {problem}; the case runs again", file=sys.stderr)
        discard_record(folder)
    folder.mkdir(parents=True, exist_ok=True)
    case = {"program": program, "hash": key, "values": values, "programs": programs,
            "timeout": timeout, "options": options or {}}
    if field_png:
        case["field_png"] = True
    write_json(folder / CASE_FILE, case)
    if program == "kestriva":
        write_atomic(folder / "inp.dat", inpdat.text(values))
    return key


# The fields of a record and the types they must have.
_RECORD_FIELDS = {"status": (str,), "exit_code": (int, type(None)), "message": (str,),
                  "run_time": (numbers.Real,), "outputs": (dict,)}


# Outputs that hold a text: the iteration status of a drawing step and the criteria it missed.
_TEXT_OUTPUTS = ("status", "missed")


def _output_problem(name, value):
    """Why an output value is not one (a number, a flag, a text where the output is one, or
    missing as null), or None."""
    if value is None or isinstance(value, numbers.Real):
        return None
    if name in _TEXT_OUTPUTS and isinstance(value, str):
        return None
    return f"output {name!r} is {type(value).__name__} {value!r}, not a number"


def _load_record(folder):
    """(record, None) for a readable record of the right types, else (None, the problem)."""
    path = pathlib.Path(folder) / RECORD_FILE
    if not os.path.lexists(path):
        return None, "no record"
    if path.is_symlink() or not path.is_file():
        return None, "not a regular file"
    try:
        record = read_json(path)
    except (OSError, UnicodeDecodeError, ValueError) as error:
        return None, f"unreadable ({error})"
    if not isinstance(record, dict):
        return None, f"not a record but a {type(record).__name__}"
    for name, types in _RECORD_FIELDS.items():
        if name not in record:
            return None, f"incomplete: no {name!r}"
        value = record[name]
        if isinstance(value, bool) or not isinstance(value, types):
            return None, f"{name!r} is {type(value).__name__} {value!r}"
    if record["status"] not in STATUSES:
        return None, f"status {record['status']!r} is none of {', '.join(STATUSES)}"
    return record, None


def record_problem(folder):
    """Why the record of the case in folder does not finish it (unreadable, not a record, a
    field missing or of a wrong type, an "ok" record without outputs or with an output that is
    not a number, a result file it lists missing), or None for a whole record."""
    record, problem = _load_record(folder)
    if problem is not None:
        return problem
    if record["status"] == "ok":
        if not record["outputs"]:
            return "an \"ok\" record without outputs"
        for name, value in record["outputs"].items():
            problem = _output_problem(name, value)
            if problem is not None:
                return problem
    files = record.get("files", [])
    if not isinstance(files, list) or not all(isinstance(name, str) for name in files):
        return f"'files' is {files!r}, not a list of names"
    missing = [name for name in files if not (pathlib.Path(folder) / name).is_file()]
    if missing:
        return "result file(s) it lists are missing: " + ", ".join(missing)
    return None


def discard_record(folder):
    """Removes the record of the case in folder (a file, a link or a directory)."""
    path = pathlib.Path(folder) / RECORD_FILE
    if path.is_dir() and not path.is_symlink():
        shutil.rmtree(path)
    elif os.path.lexists(path):
        path.unlink()


def prune(folder, keep):
    """Removes every file of a finished case but its record, its inp.dat and the names in
    `keep`, and takes the removed result files off the record's list, so the record stays whole
    and the case is found again by a restarted run."""
    folder = pathlib.Path(folder)
    record, problem = _load_record(folder)
    if problem is not None:
        return
    kept = {RECORD_FILE, "inp.dat", *keep}
    for path in folder.iterdir():
        if path.name not in kept and path.is_file() and not path.is_symlink():
            path.unlink()
    record["files"] = [name for name in record.get("files", []) if name in kept]
    write_json(folder / RECORD_FILE, record)


def read_record(out_dir, key):
    """The completion record of the case, or None while it is not finished (no record, or a
    damaged one: see record_problem)."""
    folder = pathlib.Path(out_dir) / key
    if record_problem(folder) is not None:
        return None
    return read_json(folder / RECORD_FILE)


def case_lock(folder):
    """Holds the lock of the case in folder while a worker runs it.  A second worker waits for
    the first (with a line on its console naming it), so a case never runs twice at once."""
    def busy(holder):
        print(f"{folder}: the case runs in process {holder}; waiting for it", flush=True)

    return pid_lock(pathlib.Path(folder) / LOCK_FILE, busy)


def public_record(out_dir, key, record):
    """The record as run_cases returns it."""
    return {"hash": key, "dir": pathlib.Path(out_dir) / key, "status": record["status"],
            "exit_code": record["exit_code"], "message": record["message"],
            "run_time": record["run_time"], "outputs": record["outputs"]}
