"""A real single-node Slurm cluster of its own in a temporary directory, for the tests.

munged runs with its own key, socket, pid, log and seed files; slurmctld and slurmd run with a
slurm.conf written here: this host (short name) as the controller and the only node, with its
real core count and memory, select/cons_tres, proctrack/linuxproc, free ports, state and spool
directories inside the temporary directory.  The clients find the cluster through SLURM_CONF.
The daemons are stopped by their process ids.  A cluster that does not come up raises
ClusterError with the daemons' logs.
"""
import os
import pathlib
import signal
import socket
import subprocess
import time

START_TIMEOUT = 60.0


class ClusterError(RuntimeError):
    pass


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _memory_mb():
    with open("/proc/meminfo") as stream:
        for line in stream:
            if line.startswith("MemTotal:"):
                return int(line.split()[1]) // 1024
    raise ClusterError("/proc/meminfo has no MemTotal")


class Cluster:
    def __init__(self, root):
        self.root = pathlib.Path(root)
        self.host = socket.gethostname().split(".")[0]
        self.pids = {}
        self.conf = self.root / "slurm.conf"
        self.env = dict(os.environ, SLURM_CONF=str(self.conf))

    # -- munge ------------------------------------------------------------------------------
    def _start_munge(self):
        munge = self.root / "munge"
        munge.mkdir()
        os.chmod(munge, 0o711)
        key = munge / "munge.key"
        self._run(["mungekey", "--create", "--keyfile", str(key)], "mungekey")
        os.chmod(key, 0o400)
        self.munge_socket = munge / "munge.socket"
        self._run(["munged", "--socket", str(self.munge_socket), "--key-file", str(key),
                   "--pid-file", str(munge / "munged.pid"), "--log-file",
                   str(munge / "munged.log"), "--seed-file", str(munge / "munged.seed"),
                   "--force"], "munged")
        self.pids["munged"] = self._read_pid(munge / "munged.pid", "munged")

    # -- slurm ------------------------------------------------------------------------------
    def _write_conf(self):
        cpus = os.cpu_count() or 1
        memory = _memory_mb()
        for name in ("state", "spool", "log"):
            (self.root / name).mkdir()
        lines = [
            "ClusterName=studytest",
            f"SlurmctldHost={self.host}(127.0.0.1)",
            f"SlurmctldPort={_free_port()}",
            f"SlurmdPort={_free_port()}",
            "SlurmUser=root",
            "SlurmdUser=root",
            "AuthType=auth/munge",
            "CredType=cred/munge",
            f"AuthInfo=socket={self.munge_socket}",
            f"StateSaveLocation={self.root / 'state'}",
            f"SlurmdSpoolDir={self.root / 'spool'}",
            f"SlurmctldPidFile={self.root / 'slurmctld.pid'}",
            f"SlurmdPidFile={self.root / 'slurmd.pid'}",
            f"SlurmctldLogFile={self.root / 'log' / 'slurmctld.log'}",
            f"SlurmdLogFile={self.root / 'log' / 'slurmd.log'}",
            "SlurmctldDebug=info",
            "SlurmdDebug=info",
            "SelectType=select/cons_tres",
            "SelectTypeParameters=CR_Core_Memory",
            "ProctrackType=proctrack/linuxproc",
            "TaskPlugin=task/none",
            "JobAcctGatherType=jobacct_gather/none",
            "AccountingStorageType=accounting_storage/none",
            "MpiDefault=none",
            "ReturnToService=2",
            "SchedulerType=sched/backfill",
            "MinJobAge=600",
            f"NodeName={self.host} NodeAddr=127.0.0.1 CPUs={cpus} RealMemory={memory} "
            "State=UNKNOWN",
            f"PartitionName=debug Nodes={self.host} Default=YES MaxTime=INFINITE State=UP",
        ]
        self.conf.write_text("\n".join(lines) + "\n")

    def start(self):
        try:
            self._start_munge()
            self._write_conf()
            self._run(["slurmctld"], "slurmctld")
            self.pids["slurmctld"] = self._read_pid(self.root / "slurmctld.pid", "slurmctld")
            self._run(["slurmd", "-N", self.host], "slurmd")
            self.pids["slurmd"] = self._read_pid(self.root / "slurmd.pid", "slurmd")
            self._wait_for_node()
        except BaseException:
            self.stop()
            raise
        return self

    def _wait_for_node(self):
        deadline = time.monotonic() + START_TIMEOUT
        state = ""
        while time.monotonic() < deadline:
            done = subprocess.run(["sinfo", "-h", "-N", "-o", "%T"], env=self.env,
                                  capture_output=True, text=True)
            state = (done.stdout + done.stderr).strip()
            if done.returncode == 0 and state.rstrip("*") in ("idle", "mixed", "allocated"):
                return
            time.sleep(0.5)
        raise ClusterError(f"the node did not come up (sinfo: {state!r})\n{self.logs()}")

    def _run(self, command, name):
        done = subprocess.run(command, env=self.env, capture_output=True, text=True)
        if done.returncode != 0:
            raise ClusterError(f"{name} failed (status {done.returncode}): "
                               f"{(done.stderr + done.stdout).strip()}\n{self.logs()}")

    def _read_pid(self, path, name):
        deadline = time.monotonic() + START_TIMEOUT
        while time.monotonic() < deadline:
            try:
                text = path.read_text().strip()
                if text:
                    return int(text)
            except FileNotFoundError:
                pass
            time.sleep(0.1)
        raise ClusterError(f"{name} wrote no pid file {path}\n{self.logs()}")

    def logs(self):
        parts = []
        for path in sorted(self.root.glob("**/*.log")):
            try:
                text = path.read_text(errors="replace")
            except OSError:
                continue
            parts.append(f"--- {path.name} ---\n" + "\n".join(text.splitlines()[-40:]))
        return "\n".join(parts)

    def stop(self):
        for name in ("slurmd", "slurmctld", "munged"):
            pid = self.pids.pop(name, None)
            if pid is None:
                continue
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                continue
            deadline = time.monotonic() + 20.0
            while time.monotonic() < deadline:
                try:
                    os.kill(pid, 0)
                except ProcessLookupError:
                    break
                time.sleep(0.1)
            else:
                try:
                    os.kill(pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
