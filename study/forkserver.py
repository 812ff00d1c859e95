"""Worker server of the local executor: `python3 -m study.forkserver DIR`.

Loads the worker and the post-processing once, then starts one worker process per request by
forking itself, so that a case pays neither for starting an interpreter nor for loading NumPy.
Each worker runs the worker command entry (`study worker DIR INDEX`), leads a process group of
its own (so that ending the group ends the program it runs too) and writes its output to the
case's worker.txt.

Protocol, one line each: the runner writes "INDEX LOG_PATH"; the server answers
"started INDEX PID" when the worker runs and "ended INDEX STATUS" when it has ended.  The pipes
tie the server to the runner: when its standard input is closed (the runner stops, or dies and
the system closes its end) or an answer finds no reader, the server ends the workers still
running (with the programs they run), starts no more and ends, without a word on a pipe no one
reads.  Ctrl-C at the terminal is the runner's to handle: the server ignores it.
"""
import os
import selectors
import signal
import sys

# One thread per worker: no BLAS thread pool in the server that its forks would copy.
os.environ.setdefault("OPENBLAS_NUM_THREADS", "1")

import drawing  # noqa: E402,F401  (loaded once for every worker)
import post.kestriva_files  # noqa: E402,F401
import post.oliver_pharr  # noqa: E402,F401
from study import cli  # noqa: E402


def _worker(study_dir, index, log_path):
    """Body of a forked worker; never returns."""
    code = 2
    try:
        os.setsid()
        signal.signal(signal.SIGINT, signal.default_int_handler)
        signal.signal(signal.SIGCHLD, signal.SIG_DFL)
        signal.set_wakeup_fd(-1)
        null = os.open(os.devnull, os.O_RDONLY)
        os.dup2(null, 0)
        os.close(null)
        fd = os.open(log_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
        os.dup2(fd, 1)
        os.dup2(fd, 2)
        os.close(fd)
        code = cli.main(["worker", study_dir, str(index)])
    except SystemExit as stop:
        code = stop.code if isinstance(stop.code, int) else 2
    except BaseException as error:  # the worker's own failure goes to worker.txt
        print(f"study worker: {type(error).__name__}: {error}", file=sys.stderr)
    finally:
        sys.stdout.flush()
        sys.stderr.flush()
        os._exit(code)


def serve(study_dir):
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    wake_r, wake_w = os.pipe()
    os.set_blocking(wake_w, False)
    signal.set_wakeup_fd(wake_w)
    signal.signal(signal.SIGCHLD, lambda *_: None)
    selector = selectors.DefaultSelector()
    selector.register(0, selectors.EVENT_READ)
    selector.register(wake_r, selectors.EVENT_READ)
    running = {}
    pending = b""
    runner_alive = True

    def runner_gone():
        """The runner stops or died: end the workers still running, take no more requests."""
        nonlocal runner_alive
        if runner_alive:
            runner_alive = False
            selector.unregister(0)
        for pid in running:
            _end(pid)

    def answer(line):
        if runner_alive and not _answer(line):
            runner_gone()

    while runner_alive or running:
        for key, _ in selector.select():
            if key.fileobj == wake_r:
                os.read(wake_r, 512)
                continue
            if not runner_alive:
                continue
            data = os.read(0, 65536)
            if not data:
                runner_gone()
                continue
            pending += data
            *lines, pending = pending.split(b"\n")
            for line in lines:
                if not runner_alive:
                    break
                index, log_path = line.decode().split(" ", 1)
                pid = os.fork()
                if pid == 0:
                    _worker(study_dir, int(index), log_path)
                running[pid] = index
                answer(f"started {index} {pid}")
        while running:
            pid, status = os.waitpid(-1, os.WNOHANG)
            if pid == 0:
                break
            index = running.pop(pid, None)
            if index is not None:
                answer(f"ended {index} {os.waitstatus_to_exitcode(status)}")


def _end(pid):
    try:
        os.killpg(pid, signal.SIGTERM)
    except ProcessLookupError:
        # Not yet the leader of its group: the worker alone runs no program yet.
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


def _answer(line):
    """Writes one answer; False when the runner no longer reads (its pipe is broken), after
    which standard output goes nowhere, so that no flush at the end reports the broken pipe."""
    try:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()
        return True
    except BrokenPipeError:
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, sys.stdout.fileno())
        os.close(null)
        return False


if __name__ == "__main__":
    serve(sys.argv[1])
