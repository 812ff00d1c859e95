"""The Slurm executor: the queued cases of a study directory as one job array.

DIR/slurm/array.sh runs `python3 -m study worker DIR INDEX` for its share of the queue: one
case per array task, or, with more cases than the array size limit, several cases in turn per
task.  It is submitted with `sbatch --parsable`; progress is the count of completion records,
and the job has ended when squeue lists none of its tasks.  The task output files are
DIR/slurm/task_<job>_<task>.out.
"""
import math
import os
import pathlib
import shlex
import subprocess
import sys
import time

from tqdm import tqdm

from study import cases
from study.local import worker_env
from study.errors import StudyError

ARRAY_LIMIT = 1001          # Slurm's default MaxArraySize: task ids 0 .. 1000
JOB_FILE = "job.json"
ACTIVE_STATES = {"PENDING", "RUNNING", "CONFIGURING", "COMPLETING", "SUSPENDED", "REQUEUED",
                 "REQUEUE_HOLD", "REQUEUE_FED", "RESIZING", "SIGNALING", "STAGE_OUT",
                 "STOPPED"}


def folder(study_dir):
    return pathlib.Path(study_dir) / "slurm"


def array_script(study_dir, count, settings):
    """The text of array.sh for count queued cases; returns (text, tasks, cases per task)."""
    study_dir = pathlib.Path(study_dir).resolve()
    limit = int(settings.get("array_limit", ARRAY_LIMIT))
    tasks = min(count, limit)
    per_task = math.ceil(count / tasks)
    tasks = math.ceil(count / per_task)
    throttle = settings.get("throttle")
    array = f"0-{tasks - 1}" + (f"%{throttle}" if throttle else "")
    out = folder(study_dir)
    lines = ["#!/bin/bash",
             f"#SBATCH --job-name=study-{study_dir.name}",
             f"#SBATCH --array={array}",
             f"#SBATCH --output={out}/task_%A_%a.out",
             f"#SBATCH --chdir={out}"]
    for key, option in (("partition", "partition"), ("time", "time"), ("mem", "mem"),
                        ("cpus", "cpus-per-task")):
        if key in settings:
            lines.append(f"#SBATCH --{option}={settings[key]}")
    env = worker_env()
    lines.append("# Each task runs its share of the queue of the study directory, case after "
                 "case.")
    if env.get("PYTHONPATH"):
        lines.append(f"export PYTHONPATH={shlex.quote(env['PYTHONPATH'])}")
    lines += [
        f"per_task={per_task}",
        f"count={count}",
        "first=$((SLURM_ARRAY_TASK_ID * per_task))",
        "status=0",
        'for ((i = first; i < first + per_task && i < count; i++)); do',
        f"  {shlex.quote(sys.executable)} -m study worker {shlex.quote(str(study_dir))} \"$i\""
        " < /dev/null || status=1",
        "done",
        "exit $status",
    ]
    return "\n".join(lines) + "\n", tasks, per_task


def submit(study_dir, keys, settings):
    """Writes array.sh for the queued cases keys and submits it; returns the job record."""
    out = folder(study_dir)
    out.mkdir(exist_ok=True)
    text, tasks, per_task = array_script(study_dir, len(keys), settings)
    script = out / "array.sh"
    cases.write_atomic(script, text)
    os.chmod(script, 0o755)
    try:
        done = subprocess.run(["sbatch", "--parsable", str(script)], capture_output=True,
                              text=True, env=worker_env())
    except OSError as error:
        raise StudyError(f"sbatch cannot be started: {error.strerror}") from None
    if done.returncode != 0:
        raise StudyError(f"sbatch refused {script}: "
                         f"{(done.stderr or done.stdout).strip()}")
    job_id = done.stdout.strip().split(";")[0]
    job = {"job_id": job_id, "keys": list(keys), "tasks": tasks, "per_task": per_task}
    cases.write_json(out / JOB_FILE, job)
    return job


def read_job(study_dir):
    path = folder(study_dir) / JOB_FILE
    return cases.read_json(path) if path.exists() else None


def active_tasks(job_id):
    """The number of tasks of the job squeue still lists as pending or running."""
    try:
        done = subprocess.run(["squeue", "-h", "-j", str(job_id), "-t", "all", "-o", "%T"],
                              capture_output=True, text=True)
    except OSError as error:
        raise StudyError(f"squeue cannot be started: {error.strerror}") from None
    if done.returncode != 0:
        if "Invalid job id" in done.stderr:
            return 0
        raise StudyError(f"squeue failed: {done.stderr.strip()}")
    return sum(1 for state in done.stdout.split() if state in ACTIVE_STATES)


def finished_count(study_dir, keys):
    return sum(1 for key in keys if (pathlib.Path(study_dir) / key / cases.RECORD_FILE).exists())


def wait(study_dir, job, keys, progress=True, poll=None):
    """Shows progress until no task of the job is pending or running."""
    poll = poll or 1.0
    bar = tqdm(total=len(keys), unit="case", disable=not progress, dynamic_ncols=True,
               desc=f"Slurm job {job['job_id']}")
    try:
        while True:
            running = active_tasks(job["job_id"])
            finished = finished_count(study_dir, keys)
            bar.update(finished - bar.n)
            bar.set_postfix(tasks_left=running, refresh=True)
            if running == 0:
                return
            time.sleep(poll)
    finally:
        bar.close()
