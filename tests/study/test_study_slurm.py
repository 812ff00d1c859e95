"""The small kestriva study through a real single-node Slurm cluster gives the rows of the local
executor.  The cluster is started here (see slurm_cluster); a cluster that cannot start fails
the test with the daemons' logs."""
import os
import re
import subprocess
import sys
import time
import unittest

import slurm_cluster
import study_fixtures as fx

VARY = {"material2.sig1": [3000.0, 5000.0], "hLayer2": [0.0004, 0.0006]}
SAME_COLUMNS_EXCEPT = {"run_time"}


class SlurmStudy(fx.TinyKestrivaCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.cluster = slurm_cluster.Cluster(cls.root / "cluster")
        (cls.root / "cluster").mkdir()
        try:
            cls.cluster.start()
        except BaseException:
            super().tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.cluster.stop()
        super().tearDownClass()

    def study_file(self, name, vary, slurm):
        path = fx.write_study(self.root / f"{name}.toml", "kestriva", self.base,
                              self.root / name, vary, {"kestriva": self.exe})
        with open(path, "a") as stream:
            stream.write("[slurm]\n" + "".join(f"{k} = {fx.toml_value(v)}\n"
                                               for k, v in slurm.items()))
        return path

    def assert_same_rows(self, slurm_rows, local_rows):
        self.assertEqual(len(slurm_rows), len(local_rows))
        for got, want in zip(slurm_rows, local_rows):
            self.assertEqual(got.keys(), want.keys())
            for column in want:
                if column not in SAME_COLUMNS_EXCEPT:
                    self.assertEqual(got[column], want[column], column)

    def test_job_array_gives_the_rows_of_the_local_executor(self):
        local = self.study_file("local", VARY, {})
        fx.study("run", local, "--jobs", "2", "--no-progress")
        local_rows = fx.read_results(self.root / "local")
        self.assertEqual([r["status"] for r in local_rows], ["ok"] * 4)

        # An array limit of 3 tasks makes the four cases run two per task.
        slurm = self.study_file("slurm", VARY, {"throttle": 2, "array_limit": 3, "cpus": 1,
                                                "time": "00:10:00", "mem": "500M",
                                                "poll": 0.2})
        out = self.root / "slurm"
        fx.study("run", slurm, "--slurm", "--no-progress", env=self.cluster.env)
        self.assert_same_rows(fx.read_results(out), local_rows)
        script = (out / "slurm" / "array.sh").read_text()
        self.assertIn("#SBATCH --array=0-1%2\n", script)
        self.assertIn("#SBATCH --time=00:10:00\n", script)
        self.assertIn("#SBATCH --mem=500M\n", script)
        self.assertIn("#SBATCH --cpus-per-task=1\n", script)
        self.assertEqual(len(list((out / "slurm").glob("task_*_*.out"))), 2)
        # Every case ran in a task of the job, none in the runner.
        for row in fx.read_results(out):
            self.assertTrue((out / row["hash"] / "log.txt").is_file())

    def test_no_wait_submits_and_status_gathers_later(self):
        vary = {"material2.sig1": [3000.0, 4000.0]}
        local = self.study_file("local2", vary, {})
        fx.study("run", local, "--no-progress")
        path = self.study_file("later", vary, {"poll": 0.2})
        out = self.root / "later"
        done = fx.study("run", path, "--slurm", "--no-wait", env=self.cluster.env)
        # The printed command works as printed, from any directory, whatever python3 the
        # PATH finds first.
        command = re.search(r"progress and results: (.+)", done.stdout)[1]
        self.assertIn(f"{sys.executable} -m study status {out.resolve()}", command)
        env = dict(self.cluster.env, PYTHONPATH="")
        env["PATH"] = os.pathsep.join([str(self.root / "no_python"), env["PATH"]])
        (self.root / "no_python").mkdir(exist_ok=True)
        (self.root / "no_python" / "python3").write_text("#!/bin/sh\nexit 9\n")
        (self.root / "no_python" / "python3").chmod(0o755)
        deadline = time.monotonic() + 300
        while not (out / "results.csv").exists():
            self.assertLess(time.monotonic(), deadline, "the job never ended")
            time.sleep(0.5)
            status = subprocess.run(["bash", "-c", command], cwd="/", env=env,
                                    capture_output=True, text=True, timeout=300)
            self.assertIn(status.returncode, (0, 1), status.stdout + status.stderr)
            self.assertIn("cases finished", status.stdout)
        self.assert_same_rows(fx.read_results(out), fx.read_results(self.root / "local2"))


if __name__ == "__main__":
    unittest.main()
