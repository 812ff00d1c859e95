"""Faults around the cases of a study: a runner killed at any moment leaves no worker behind, a
case never runs twice at once, every kind of damaged or incomplete record makes its case run
again with a line on the console, and a case that makes no step is a failed row."""
import json
import os
import pathlib
import signal
import subprocess
import sys
import time
import unittest

import study_fixtures as fx
from study import cases
from study.worker import QUEUE_FILE

# A program that notes its pid in its case directory and then runs until it is ended: a case
# that is still running.
SLOW = "#!/bin/sh\necho $$ >> starts.txt\nexec sleep 300\n"


def running(pid):
    try:
        with open(f"/proc/{pid}/stat") as stream:
            return stream.read().split(")")[-1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def started_pids(study_dir):
    return [int(line) for path in pathlib.Path(study_dir).glob("*/starts.txt")
            for line in path.read_text().split()]


def directory(record, good):
    record.unlink()
    record.mkdir()
    (record / "inner").write_text("x")


def changed(**changes):
    return lambda record, good: record.write_text(json.dumps(dict(good, **changes)))


def changed_output(name, value):
    return lambda record, good: record.write_text(json.dumps(dict(
        good, outputs=dict(good["outputs"], **{name: value}))))


class StudyFaults(fx.TinyKestrivaCase):
    def setUp(self):
        self.slow = self.root / "slow.sh"
        self.slow.write_text(SLOW)
        self.slow.chmod(0o755)

    def study_file(self, name, vary, program=None):
        return fx.write_study(self.root / f"{name}.toml", "kestriva", self.base,
                              self.root / name, vary, {"kestriva": program or self.exe})

    def wait_until(self, condition, what, seconds=120):
        deadline = time.monotonic() + seconds
        while not condition():
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(0.05)

    def test_killed_runner_leaves_no_worker(self):
        # Killed while the cases run, and killed within its first second, before the worker
        # server has answered (the case): either way every program ends soon.
        for name, kill_when in (("late", "started"), ("early", 0.9)):
            with self.subTest(name):
                path = self.study_file(name, {"material2.sig1": [3000.0, 4000.0]}, self.slow)
                out = self.root / name
                log = open(self.root / f"{name}.txt", "w")
                runner = subprocess.Popen([sys.executable, "-m", "study", "run", str(path),
                                           "--jobs", "2", "--no-progress"], cwd=fx.TOP,
                                          env=fx.child_environment(), stdout=log, stderr=log)
                if kill_when == "started":
                    self.wait_until(lambda: len(started_pids(out)) == 2, "no case started")
                else:
                    time.sleep(kill_when)
                runner.kill()
                runner.wait()
                time.sleep(3)    # a server still loading would start its workers now
                self.wait_until(lambda: not any(map(running, started_pids(out))),
                                "a program of the killed runner still runs", 30)
                log.close()
                text = (self.root / f"{name}.txt").read_text()
                self.assertNotIn("Traceback", text)
                self.assertNotIn("BrokenPipe", text)

    def test_a_case_never_runs_twice_at_once(self):
        out = self.root / "twice"
        out.mkdir()
        values = fx.tiny_values()
        key = cases.prepare(out, "kestriva", values, {"kestriva": str(self.slow)})
        cases.write_json(out / QUEUE_FILE, [key])
        command = [sys.executable, "-m", "study", "worker", str(out), "0"]
        first = subprocess.Popen(command, cwd=fx.TOP, env=fx.child_environment(),
                                 start_new_session=True, stdout=subprocess.DEVNULL)
        self.wait_until(lambda: len(started_pids(out)) == 1, "the case never started")
        second = subprocess.Popen(command, cwd=fx.TOP, env=fx.child_environment(),
                                  start_new_session=True, stdout=subprocess.PIPE, text=True)
        line = second.stdout.readline()
        self.assertIn(f"the case runs in process {first.pid}; waiting for it", line)
        time.sleep(1)
        self.assertEqual(len(started_pids(out)), 1)
        for process in (first, second):
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
        second.stdout.close()
        for pid in started_pids(out):
            self.wait_until(lambda: not running(pid), "the program still runs", 30)

    def test_every_kind_of_damaged_record_runs_its_case_again(self):
        # One case per kind of damage, all found and run again by one resume.
        damages = [
            ("truncated", lambda r, g: r.write_text(json.dumps(g)[:40]), "unreadable"),
            ("empty", lambda r, g: r.write_text(""), "unreadable"),
            ("a directory", directory, "not a regular file"),
            ("no record", lambda r, g: r.write_text("{}"), "incomplete: no 'status'"),
            ("a list", lambda r, g: r.write_text("[]"), "not a record but a list"),
            ("status of a wrong type", changed(status=1), "'status' is int 1"),
            ("unknown status", changed(status="done"), "status 'done' is none of ok"),
            ("outputs of a wrong type", changed(outputs=[1, 2]), "'outputs' is list"),
            ("an output of a wrong type", changed_output("P_max_mN.1", "12"),
             "output 'P_max_mN.1' is str '12', not a number"),
            ("ok without outputs", changed(outputs={}), "an \"ok\" record without outputs"),
            ("log deleted", lambda r, g: (r.parent / "log.txt").unlink(),
             "result file(s) it lists are missing: log.txt"),
            ("result file deleted", lambda r, g: (r.parent / "visual_2.tmp").unlink(),
             "result file(s) it lists are missing: visual_2.tmp"),
        ]
        values = [3000.0 + 100.0 * k for k in range(len(damages))]
        path = self.study_file("damaged", {"material2.sig1": values})
        out = self.root / "damaged"
        fx.study("run", path, "--jobs", "2", "--no-progress")
        before = {float(r["material2.sig1"]): r for r in fx.read_results(out)}
        folders = {float(r["material2.sig1"]): out / r["hash"] for r in before.values()}
        for value, (name, damage, _) in zip(values, damages):
            record = folders[value] / cases.RECORD_FILE
            good = json.loads(record.read_text())
            self.assertIn("log.txt", good["files"])
            self.assertIn("visual_2.tmp", good["files"])
            damage(record, good)
        done = fx.study("run", path, "--jobs", "2", "--no-progress")
        after = {float(r["material2.sig1"]): r for r in fx.read_results(out)}
        for value, (name, _, problem) in zip(values, damages):
            with self.subTest(name):
                folder = folders[value]
                lines = [line for line in done.stderr.splitlines()
                         if line.startswith(f"{folder / cases.RECORD_FILE}: ")]
                self.assertEqual(len(lines), 1, done.stderr)
                self.assertIn(problem, lines[0])
                self.assertTrue(lines[0].endswith("; the case runs again"), lines[0])
                self.assertIsNone(cases.record_problem(folder))
                self.assertEqual(after[value]["status"], "ok")
                self.assertEqual(after[value]["P_max_mN.1"], before[value]["P_max_mN.1"])

    def test_cases_that_make_no_step_are_failed_rows(self):
        path = self.study_file("nostep", {"nLoad": [0, 2]})
        out = self.root / "nostep"
        done = fx.study("run", path, "--no-progress", check=False)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        rows = fx.read_results(out)
        self.assertEqual([(int(r["nLoad"]), r["status"]) for r in rows],
                         [(0, "failed"), (2, "ok")])
        self.assertIn("nLoad = 0, expected 1 .. 50 load stages", rows[0]["message"])


    def test_drawing_backwards_is_a_failed_row(self):
        # A negative drawing speed moves the bar back out of the die: no forming stress.
        out = self.root / "backwards"
        path = fx.write_study(self.root / "backwards.toml", "drawing", {"nr": 2}, out,
                              {"speed": [-1.0, 1.0]},
                              {"host": fx.program("PLOVAR_HOST"), "lib": fx.program("PLOVAR_LIB")})
        done = fx.study("run", path, "--jobs", "2", "--no-progress", check=False)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        rows = fx.read_results(out)
        self.assertEqual([(float(r["speed"]), r["status"]) for r in rows],
                         [(-1.0, "failed"), (1.0, "ok")])
        self.assertIn("no drawing: the forming stress res1 = 0.0 MPa is not positive",
                      rows[0]["message"])
        self.assertGreater(float(rows[1]["res1"]), 0.0)


if __name__ == "__main__":
    unittest.main()
