"""The case cache of a study directory.

Every case lives in a directory of its own under the study directory, named by a short hash of
the case's full input (the program and the exact input it reads), so that a case already run is
found again whatever study or call asks for it.  A case directory holds:

  case.json     what the worker needs: the program, the input values, the programs to run
  inp.dat       (kestriva) the run description written from the values
  console.txt   the program's console output
  record.json   the completion record, written atomically after the program ended

A case is finished exactly when record.json exists; a case killed while it ran has none and is
run again.
"""
import hashlib
import json
import os
import pathlib
import tempfile

from post import inpdat

PROGRAMS = ("kestriva", "drawing")
CASE_FILE = "case.json"
RECORD_FILE = "record.json"
CONSOLE_FILE = "console.txt"
HASH_LENGTH = 12


def canonical_input(program, values):
    """The exact input of a case as text: the run description for kestriva, the sorted process
    values for drawing."""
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
    case to draw its fields, no part of the hash."""
    key = case_hash(program, values, options)
    folder = pathlib.Path(out_dir) / key
    if (folder / RECORD_FILE).exists():
        return key
    folder.mkdir(parents=True, exist_ok=True)
    case = {"program": program, "hash": key, "values": values, "programs": programs,
            "timeout": timeout, "options": options or {}}
    if field_png:
        case["field_png"] = True
    write_json(folder / CASE_FILE, case)
    if program == "kestriva":
        write_atomic(folder / "inp.dat", inpdat.text(values))
    return key


def read_record(out_dir, key):
    """The completion record of the case, or None while it is not finished."""
    path = pathlib.Path(out_dir) / key / RECORD_FILE
    try:
        return read_json(path)
    except FileNotFoundError:
        return None
    except (json.JSONDecodeError, OSError):
        # Never the case: records are written atomically.  A damaged one runs the case again.
        return None


def public_record(out_dir, key, record):
    """The record as run_cases returns it."""
    return {"hash": key, "dir": pathlib.Path(out_dir) / key, "status": record["status"],
            "exit_code": record["exit_code"], "message": record["message"],
            "run_time": record["run_time"], "outputs": record["outputs"]}
