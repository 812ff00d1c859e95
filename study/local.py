"""The local executor: the queued cases of a study directory, `jobs` at a time, each by the
worker command `study worker DIR INDEX` in a process of its own.

The worker processes are forked from a worker server (study.forkserver) that has loaded the
worker and the post-processing once, so a case does not pay for starting an interpreter and
loading NumPy; each runs the same command entry as `python3 -m study worker` (which the Slurm
executor runs), so a case gives the same record wherever it ran.  Every worker
leads a process group of its own, so that ending it ends the program it runs too.  Ctrl-C (or
any failure of the runner) closes the server's input: the server ends the running workers, and
the runner waits for it; their cases have no completion record and count as not run.
"""
import os
import subprocess
import sys

from tqdm import tqdm

from fe2d.invocation import child_environment
from study import cases


def worker_command(study_dir, index):
    return [sys.executable, "-m", "study", "worker", os.fspath(study_dir), str(index)]


def worker_env():
    """The environment of a worker: the packages importable wherever it runs (a checkout's
    folder on PYTHONPATH where the interpreter does not have them installed)."""
    return child_environment()


class WorkerServer:
    """The worker server of one study directory, started as a child process."""

    def __init__(self, study_dir):
        self.process = subprocess.Popen(
            [sys.executable, "-m", "study.forkserver", os.fspath(study_dir)], env=worker_env(),
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def start(self, index, log_path):
        self.process.stdin.write(f"{index} {log_path}\n")
        self.process.stdin.flush()

    def event(self):
        """The next ("started", index, pid) or ("ended", index, status)."""
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError(f"the worker server ended (status {self.process.wait()})")
        kind, index, number = line.split()
        return kind, int(index), int(number)

    def close(self):
        self.process.stdin.close()
        self.process.stdout.read()
        self.process.wait()


def run_local(study_dir, keys, jobs, progress=True):
    """Runs the queued cases keys (queue positions 0 .. len(keys) - 1) with at most jobs
    workers at a time."""
    jobs = max(1, int(jobs or os.cpu_count() or 1))
    waiting = list(range(len(keys)))
    running = set()       # indices handed to the server and not yet ended
    done = failed = unsettled = 0
    server = WorkerServer(study_dir)
    bar = tqdm(total=len(keys), unit="case", disable=not progress, dynamic_ncols=True)
    try:
        while waiting or running:
            while waiting and len(running) < jobs:
                index = waiting.pop(0)
                running.add(index)
                server.start(index, os.path.join(study_dir, keys[index], "worker.txt"))
            kind, index, _ = server.event()
            if kind == "started":  # the server ends its workers itself on an interrupt
                continue
            running.remove(index)
            record = cases.read_record(study_dir, keys[index])
            if record is not None and record["status"] == "ok":
                done += 1
                # A drawing step that stopped at its iteration limit ran, but did not settle.
                unsettled += record["outputs"].get("unconverged", False) is True
            else:
                failed += 1
            bar.set_postfix(done=done, unsettled=unsettled, failed=failed, refresh=False)
            bar.update(1)
        server.close()
    except BaseException:
        _end(server)
        raise
    finally:
        bar.close()


def _end(server):
    """Ends the running workers and the programs they run: the server ends them when its
    input closes.  Waits for it."""
    try:
        server.process.stdin.close()
        server.process.wait(timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        server.process.kill()
        server.process.wait()
