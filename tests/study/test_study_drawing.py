"""A study of the drawing process against direct runs of the drawing example."""
import json
import math
import pathlib
import re
import subprocess
import sys
import tempfile
import unittest

import study_fixtures as fx

import plovar_io

ANGLES = [6.0, 10.0, 16.0]
NR = 3          # a coarse mesh keeps the steps short


class DrawingStudy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = fx.program("PLOVAR_LIB")
        cls.host = fx.program("PLOVAR_HOST")
        cls.root = pathlib.Path(tempfile.mkdtemp(prefix="study_drawing_"))

    @classmethod
    def tearDownClass(cls):
        fx.remove(cls.root)

    def example(self, angle):
        """The drawing example run at the half-angle: its printed forming stress, the output
        it left in "solver.tmp" with the status of its call, and its console output."""
        folder = self.root / f"direct_{angle:g}"
        done = subprocess.run(
            [sys.executable, str(fx.TOP / "examples" / "drawing" / "run_drawing.py"), self.lib,
             self.host, str(folder), "--nr", str(NR), "--alpha", str(angle)],
            capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        printed = float(re.search(r"forming stress res1: +([-\d.]+) MPa", done.stdout)[1])
        status = plovar_io.read_call_status(str(folder))
        return printed, plovar_io.output_of(status, str(folder)), done.stdout

    def test_three_half_angles_give_the_forming_stress_of_direct_runs(self):
        out = self.root / "angles"
        path = fx.write_study(self.root / "angles.toml", "drawing", {"nr": NR}, out,
                              {"alpha_deg": ANGLES}, {"host": self.host, "lib": self.lib})
        fx.study("run", path, "--jobs", "2", "--no-progress")
        rows = fx.read_results(out)
        self.assertEqual([float(r["alpha_deg"]) for r in rows], ANGLES)
        for row in rows:
            with self.subTest(angle=row["alpha_deg"]):
                printed, direct, stdout = self.example(float(row["alpha_deg"]))
                # The status of the direct call, whatever it is, reaches the table.
                self.assertEqual((row["iteration_status"], row["unconverged"], row["trace_cut"],
                                  row["missed"]),
                                 (direct.status, str(direct.unconverged),
                                  str(direct.trace_cut), direct.missed))
                self.assertEqual(float(row["res1"]), direct.res1)
                self.assertEqual(float(row["res2"]), direct.res2)
                self.assertAlmostEqual(float(row["res1"]), printed, delta=0.005)
                iterations = int(re.search(r"PLOVAR iterations: +(\d+)", stdout)[1])
                self.assertEqual(int(row["iterations"]), iterations)
                exit_nodes = [i for i in range(direct.nnod) if direct.kode[i] == 10]
                self.assertEqual(float(row["exit_strain_max"]),
                                 max(direct.epi[i] for i in exit_nodes))
                self.assertEqual(float(row["temp_max"]), max(direct.temp))
        # One varied value: the drawing stress against the half-angle.
        self.assertTrue((out / "plots" / "res1.png").is_file())

    def test_a_step_stopped_at_its_limit_is_reported_as_such_everywhere(self):
        """At 50 % reduction on 2 radial cells the 16 deg die settles; in the 75 deg die the
        material stalls below a quarter of the entry speed, so the strain and temperatures are
        never recomputed and the step stops at iteration 81 with both criteria above their
        thresholds (the flow settled). The status of the call reaches the case record, the
        table and the console, and each case draws its fields on request."""
        out = self.root / "limit"
        path = fx.write_study(self.root / "limit.toml", "drawing", {"nr": 2, "reduction": 50},
                              out, {"alpha_deg": [16.0, 75.0]},
                              {"host": self.host, "lib": self.lib}, {"field_png": True})
        done = fx.study("run", path, "--jobs", "2", "--no-progress")
        rows = {float(r["alpha_deg"]): r for r in fx.read_results(out)}
        expected = {16.0: ("settled", "False"), 75.0: ("strain_frozen", "True")}
        for angle, row in rows.items():
            with self.subTest(angle=angle):
                status, unconverged = expected[angle]
                self.assertEqual((row["iteration_status"], row["unconverged"], row["trace_cut"]),
                                 (status, unconverged, "False"))
                record = json.loads((out / row["hash"] / "record.json").read_text())
                self.assertEqual(record["outputs"]["status"], status)
                self.assertEqual(record["outputs"]["unconverged"], unconverged == "True")
                # The case's own iteration log says the same.
                call = plovar_io.read_call_status(str(out / row["hash"]))
                self.assertEqual((call.status, call.missed), (status, row["missed"]))
                self.assertTrue((out / row["hash"] / "fields.png").is_file())
        self.assertRegex(rows[75.0]["missed"], r"^Krit_Def .* \(never updated\), Krit_t .* "
                                               r"\(never updated\)$")
        self.assertEqual(rows[16.0]["missed"], "")
        self.assertEqual(int(rows[75.0]["iterations"]), 81)
        self.assertIn("2 cases: 2 ok, 0 failed; iteration status: 1 settled, 0 flow unsettled, "
                      "1 strain frozen, 0 trace cut", done.stdout)
        self.assertRegex(done.stdout, r"strain frozen [0-9a-f]+ \(alpha_deg = 75\): missed "
                                      r"Krit_")

    def test_reduction_sets_the_exit_radius_by_the_area_reduction(self):
        out = self.root / "reduction"
        path = fx.write_study(self.root / "reduction.toml", "drawing", {"nr": NR}, out,
                              {"reduction": [19.0]}, {"host": self.host, "lib": self.lib})
        fx.study("run", path, "--no-progress")
        row = fx.read_results(out)[0]
        solver_in = plovar_io.parse_input(
            (out / row["hash"] / "solver_in.tmp").read_bytes())
        exit_radius = max(r for (r, z), k in zip(solver_in.coord, solver_in.kode) if k == 10)
        # 19 % less area: r1 = 0.9 r0 for the example's r0 = 10 mm.
        self.assertTrue(math.isclose(exit_radius, 9.0, rel_tol=1e-12), exit_radius)


if __name__ == "__main__":
    unittest.main()
