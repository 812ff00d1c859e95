"""The local executor: the queued cases of a study directory, `jobs` at a time, each by a
`python3 -m study worker DIR INDEX` child process.

Every worker runs in a process group of its own, so that ending it ends the program it runs
too.  Ctrl-C ends the running workers and waits for them; their cases have no completion record
and count as not run.
"""
import os
import signal
import subprocess
import sys
import time

from tqdm import tqdm

from study import cases

POLL_SECONDS = 0.02


def worker_command(study_dir, index):
    return [sys.executable, "-m", "study", "worker", os.fspath(study_dir), str(index)]


def worker_env():
    """The environment of a worker: the repository's packages importable wherever it runs."""
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    paths = [top, os.path.join(top, "tools", "python")]
    old = os.environ.get("PYTHONPATH")
    env = dict(os.environ)
    env["PYTHONPATH"] = os.pathsep.join(paths + ([old] if old else []))
    return env


def run_local(study_dir, keys, jobs, progress=True):
    """Runs the queued cases keys (queue positions 0 .. len(keys) - 1) with at most jobs
    workers at a time."""
    jobs = max(1, int(jobs or os.cpu_count() or 1))
    env = worker_env()
    waiting = list(range(len(keys)))
    running = {}
    done = failed = 0
    bar = tqdm(total=len(keys), unit="case", disable=not progress, dynamic_ncols=True)
    try:
        while waiting or running:
            while waiting and len(running) < jobs:
                index = waiting.pop(0)
                folder = os.path.join(study_dir, keys[index])
                with open(os.path.join(folder, "worker.txt"), "w") as log:
                    running[index] = subprocess.Popen(
                        worker_command(study_dir, index), env=env, stdin=subprocess.DEVNULL,
                        stdout=log, stderr=subprocess.STDOUT, start_new_session=True)
            ended = [i for i, proc in running.items() if proc.poll() is not None]
            if not ended:
                time.sleep(POLL_SECONDS)
                continue
            for index in ended:
                running.pop(index)
                record = cases.read_record(study_dir, keys[index])
                if record is not None and record["status"] == "ok":
                    done += 1
                else:
                    failed += 1
                bar.set_postfix(done=done, failed=failed, refresh=False)
                bar.update(1)
    except BaseException:
        _end(running.values())
        raise
    finally:
        bar.close()


def _end(processes):
    """Ends the workers and the programs they run, and waits for them."""
    for proc in processes:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for proc in processes:
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
