"""An advisory lock (flock) on a file that names its holder: the process id of the holder is
written into the file, so that a second process that finds the lock taken can say who holds
it."""
import contextlib
import fcntl
import os


@contextlib.contextmanager
def pid_lock(path, busy):
    """Holds the lock of the file path (made if missing; never through a symbolic link) and
    writes this process id into it. When another process holds it, busy(holder) is called with
    the process id read from the file ("unknown" when it is empty): busy raises to give up, or
    returns to wait for the lock."""
    fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_CLOEXEC | os.O_NOFOLLOW, 0o644)
    try:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            busy(os.pread(fd, 32, 0).decode("ascii", "replace").strip() or "unknown")
            fcntl.flock(fd, fcntl.LOCK_EX)
        os.ftruncate(fd, 0)
        os.pwrite(fd, b"%d\n" % os.getpid(), 0)
        yield path
    finally:
        os.close(fd)
