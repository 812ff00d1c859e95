"""The lock of a slot: one call per slot and directory.

plovar_host takes the lock file ".plovar_<log>.lock" of its slot's log for the call; `call` and
`run` hold the same lock from writing the input to reading the output (and tell the host so),
and a second call of the slot stops at once naming the running process. Calls of other slots
run beside it."""
import os

from plovar_io.errors import PlovarError
from plovar_io.output import call_log_name
from plovar_io.pid_lock import pid_lock


def lock_file_name(routine: str, slot: int) -> str:
    """The lock file of a slot in a run directory (the one plovar_host locks)."""
    return ".plovar_%s.lock" % call_log_name(routine, slot)


def slot_lock(directory: str, routine: str = "PLOVAR", slot: int = 0):
    """Holds the advisory lock (flock) of the slot in directory and writes this process id into
    the lock file; raises PlovarError (status 1) naming the holder when another call of the slot
    runs there. Calls of other slots run beside it."""
    def busy(pid):
        raise PlovarError("a plovar call of the slot logging to %s is already running in "
                          "this directory (pid %s); one run per directory: wait for it or "
                          "use another directory" % (call_log_name(routine, slot), pid), 1)

    return pid_lock(os.path.join(directory, lock_file_name(routine, slot)), busy)
