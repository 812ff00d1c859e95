"""Studies of kestriva through the study command, checked against direct runs of the program.

A tiny indentation grid keeps every case well under a second."""
import math
import pathlib
import signal
import subprocess
import sys
import time
import unittest

import study_fixtures as fx
from post import inpdat
from study import cases

OUTPUTS = ("P_max_mN.1", "h_max_um.1", "A_um2.1", "H_GPa.2", "E_r_GPa.2")


class KestrivaStudy(fx.TinyKestrivaCase):
    def study_file(self, name, vary, program=None):
        return fx.write_study(self.root / f"{name}.toml", "kestriva", self.base,
                              self.root / name, vary, {"kestriva": program or self.exe})

    def records(self, study_dir):
        """Hash -> modification time of the completion record, for every finished case."""
        return {p.parent.name: p.stat().st_mtime_ns
                for p in pathlib.Path(study_dir).glob(f"*/{cases.RECORD_FILE}")}

    def assert_row_is_direct_run(self, study_dir, row, names=("material2.sig1", "hLayer2")):
        case_dir = pathlib.Path(study_dir) / row["hash"]
        inp_text = (case_dir / "inp.dat").read_text()
        folder, done, truth = fx.direct_kestriva(self.exe, inp_text)
        self.addCleanup(fx.remove, folder)
        self.assertEqual(done.returncode, 0, done.stdout)
        self.assertEqual((case_dir / "log.txt").read_text(), (folder / "log.txt").read_text())
        self.assertEqual(row["status"], "ok")
        for name in OUTPUTS:
            self.assertTrue(math.isfinite(truth[name]), name)
            self.assertAlmostEqual(float(row[name]), truth[name],
                                   delta=1e-8 * abs(truth[name]), msg=name)
        self.assertEqual(int(row["unsettled"]), truth["unsettled"])
        # The row's parameters are the values of the run description the case ran.
        written = inpdat.read(case_dir / "inp.dat")
        for name in names:
            self.assertEqual(written[name], float(row[name]))

    def test_unsettled_steps_are_counted_from_the_marker_lines_of_the_log(self):
        from post.kestriva_files import read_log
        from study.worker import kestriva_outputs

        folder, done, truth = fx.direct_kestriva(self.exe, self.base.read_text())
        self.addCleanup(fx.remove, folder)
        self.assertEqual(done.returncode, 0, done.stdout)
        settled, _ = kestriva_outputs(folder)
        self.assertEqual(settled["unsettled"], 0)
        lines = (folder / "log.txt").read_text().splitlines(keepends=True)
        rows = read_log(folder / "log.txt", [])
        marker = " # unsettled step: Krit_Gs= 0.26446E-02  Krit_U= 0.19033E-01\n"
        for row in sorted((rows[0], rows[2]), key=lambda r: -r.line):
            lines.insert(row.line, marker)
        (folder / "log.txt").write_text("".join(lines))
        marked, notes = kestriva_outputs(folder)
        self.assertEqual(marked.pop("unsettled"), 2, notes)
        settled.pop("unsettled")
        self.assertEqual(marked, settled)

    def test_rows_are_direct_runs_rerun_runs_nothing_extension_runs_only_new_cases(self):
        vary = {"material2.sig1": [3000.0, 5000.0], "hLayer2": [0.0004, 0.0006]}
        path = self.study_file("grid", vary)
        out = self.root / "grid"
        fx.study("run", path, "--jobs", "2", "--no-progress")
        rows = fx.read_results(out)
        self.assertEqual(len(rows), 4)
        self.assertEqual([(float(r["material2.sig1"]), float(r["hLayer2"])) for r in rows],
                         [(3000.0, 0.0004), (3000.0, 0.0006), (5000.0, 0.0004),
                          (5000.0, 0.0006)])
        for row in rows:
            self.assert_row_is_direct_run(out, row)
        # A harder coating gives a harder response.
        self.assertGreater(float(rows[2]["H_GPa.2"]), float(rows[0]["H_GPa.2"]))
        self.assertTrue((out / "plots" / "map_H_GPa_2.png").is_file())

        first = self.records(out)
        self.assertEqual(len(first), 4)
        rerun = fx.study("run", path, "--no-progress")
        self.assertIn("4 of 4 distinct cases reused from earlier runs, 0 to run", rerun.stdout)
        self.assertEqual(self.records(out), first)
        self.assertEqual(fx.read_results(out), rows)

        vary["material2.sig1"].append(4000.0)
        self.study_file("grid", vary)
        extension = fx.study("run", path, "--no-progress")
        self.assertIn("4 of 6 distinct cases reused from earlier runs, 2 to run",
                      extension.stdout)
        extended = self.records(out)
        self.assertEqual(len(extended), 6)
        self.assertEqual({k: extended[k] for k in first}, first)
        new_rows = fx.read_results(out)
        self.assertEqual(new_rows[:4], rows)
        for row in new_rows[4:]:
            self.assertEqual(float(row["material2.sig1"]), 4000.0)
            self.assert_row_is_direct_run(out, row)

    def test_interrupted_case_is_run_again_on_resume(self):
        # A program that says it started and then runs until it is ended stands for a case
        # that is stopped halfway.
        started = self.root / "started.pid"
        slow = self.root / "slow_kestriva.sh"
        slow.write_text(f"#!/bin/sh\necho $$ > {started}.part\nmv {started}.part {started}\n"
                        "exec sleep 300\n")
        slow.chmod(0o755)
        path = self.study_file("resume", {"material2.sig1": [4000.0]}, program=slow)
        out = self.root / "resume"
        env = fx.child_environment()
        runner = subprocess.Popen([sys.executable, "-m", "study", "run", str(path),
                                   "--out", str(out), "--no-progress"], cwd=fx.TOP, env=env,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        deadline = time.monotonic() + 120
        while not started.exists():
            self.assertIsNone(runner.poll(), runner.stdout.read() if runner.poll() else "")
            self.assertLess(time.monotonic(), deadline, "the case never started")
            time.sleep(0.05)
        program_pid = int(started.read_text())
        runner.send_signal(signal.SIGINT)
        output, _ = runner.communicate(timeout=60)
        self.assertEqual(runner.returncode, 130, output)
        self.assertIn("run the study again to resume: ", output)
        self.assertFalse(self.is_running(program_pid), "the program of the case still runs")
        self.assertEqual(self.records(out), {})

        # The printed line resumes the study as printed, from another folder.
        self.study_file("resume", {"material2.sig1": [4000.0]})
        resume = output.split("run the study again to resume: ")[1].splitlines()[0]
        self.assertIn(f"-m study run {path} --out {out}", resume)
        done = subprocess.run(["bash", "-c", resume], cwd=self.root, env=env,
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        rows = fx.read_results(out)
        self.assertEqual(len(rows), 1)
        self.assert_row_is_direct_run(out, rows[0], ("material2.sig1",))

    @staticmethod
    def is_running(pid):
        try:
            with open(f"/proc/{pid}/stat") as stream:
                return stream.read().split(")")[-1].split()[0] != "Z"
        except FileNotFoundError:
            return False

    def test_grid_with_a_case_the_program_refuses_maps_the_others(self):
        # nx = 6 leaves no coarse column beside nxFine = 5: kestriva refuses that case.
        values = fx.tiny_values()
        values.update(nx=8, nxFine=4)
        base = self.root / "grid_failed.inp.dat"
        inpdat.write(values, base)
        out = self.root / "grid_failed"
        path = fx.write_study(self.root / "grid_failed.toml", "kestriva", base, out,
                              {"nx": [6, 8], "nxFine": [4, 5]}, {"kestriva": self.exe})
        done = fx.study("run", path, "--no-progress", check=False)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertNotIn("Traceback", done.stderr)
        rows = fx.read_results(out)
        self.assertEqual([(r["nx"], r["nxFine"], r["status"]) for r in rows],
                         [("6", "4", "ok"), ("6", "5", "failed"), ("8", "4", "ok"),
                          ("8", "5", "ok")])
        self.assertIn("3 ok, 1 failed", done.stdout)
        self.assertTrue((out / "plots" / "map_P_max_mN_1.png").is_file())

    def test_value_the_program_refuses_fails_only_its_case_with_its_message(self):
        path = self.study_file("refused", {"material1.nu": [0.3, 0.6]})
        out = self.root / "refused"
        done = fx.study("run", path, "--no-progress", check=False)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        rows = fx.read_results(out)
        self.assertEqual([r["status"] for r in rows], ["ok", "failed"])
        values = fx.tiny_values()
        values["material1.nu"] = 0.6
        folder, direct, _ = fx.direct_kestriva(self.exe, inpdat.text(values))
        self.addCleanup(fx.remove, folder)
        self.assertNotEqual(direct.returncode, 0)
        self.assertEqual(rows[1]["message"], direct.stdout.strip().splitlines()[-1])
        self.assertEqual(int(rows[1]["exit_code"]), direct.returncode)
        self.assert_row_is_direct_run(out, rows[0], ("material1.nu",))
        # One varied value: a plot per output against it.
        self.assertTrue((out / "plots" / "H_GPa_2.png").is_file())


if __name__ == "__main__":
    unittest.main()
