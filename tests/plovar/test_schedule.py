"""Drawing pass schedules: the schedule file and its checks, the state carried from pass to
pass, the per-pass table against independent truths, and the central-burst indicators.

The runs use coarse meshes (two or three radial cells) and the library and host program of the
build (PLOVAR_LIB, PLOVAR_HOST); without them the tests fail."""
import math
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

import drawing
import plovar_io
from built_programs import HOST, LIB, require_built
from drawing import burst, schedule_file
from drawing.carry import stretch_components
from drawing.schedule import run_schedule

BAR = """
[bar]
radius = 10.0
temperature = 20.0
law = 200
c1 = 500.0
c4 = 20.0
c5 = 0.15
"""


def schedule_text(*passes, top="nr = 2\n", bar=BAR):
    """A schedule file of the example bar with the passes given as dicts."""
    def value(v):
        return f'"{v}"' if isinstance(v, str) else repr(v)
    tables = ["[[pass]]\n" + "".join(f"{k} = {value(v)}\n" for k, v in p.items())
              for p in passes]
    return top + bar + "\n".join(tables)


class TempDir(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="schedule_"))
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, text, name="s.toml"):
        path = self.dir / name
        path.write_text(text)
        return str(path)


class ScheduleFileChecks(TempDir):
    def test_bad_input_names_the_file_and_the_item(self):
        cases = [
            ("exit radius not below entry", [{"exit_radius": 9.0, "alpha_deg": 8.0},
                                             {"exit_radius": 9.0, "alpha_deg": 8.0}],
             "pass 2 exit_radius: 9 mm is not below the entry radius 9 mm"),
            ("reduction zero", [{"reduction": 0.0, "alpha_deg": 8.0}],
             "pass 1 reduction: 0 % lies outside (0, 60) %"),
            ("reduction 60", [{"reduction": 60.0, "alpha_deg": 8.0}],
             "pass 1 reduction: 60 % lies outside (0, 60) %"),
            ("exit radius too small", [{"exit_radius": 5.0, "alpha_deg": 8.0}],
             "pass 1 exit_radius (reduction 75 %): 75 % lies outside (0, 60) %"),
            ("half-angle zero", [{"reduction": 20.0, "alpha_deg": 0.0}],
             "pass 1 alpha_deg: 0 degrees lies outside (0, 45)"),
            ("half-angle 45", [{"reduction": 20.0, "alpha_deg": 8.0},
                               {"reduction": 20.0, "alpha_deg": 45.0}],
             "pass 2 alpha_deg: 45 degrees lies outside (0, 45)"),
            ("negative friction", [{"reduction": 20.0, "alpha_deg": 8.0, "fric": -0.1}],
             "pass 1 fric: the friction factor -0.1 is negative"),
            ("no pass", [], "[[pass]]: the schedule has no pass"),
            ("no half-angle", [{"reduction": 20.0}],
             "pass 1 alpha_deg: missing (the die half-angle)"),
            ("both reduction and radius", [{"reduction": 20.0, "exit_radius": 9.0,
                                            "alpha_deg": 8.0}],
             "pass 1: give either reduction (%) or exit_radius (mm)"),
            ("unknown item", [{"reduction": 20.0, "alpha_deg": 8.0, "angle": 3.0}],
             "pass 1: unknown item(s) angle; known: alpha_deg, cooling, exit_radius, fric, "
             "reduction, speed"),
        ]
        for name, passes, message in cases:
            with self.subTest(name):
                path = self.write(schedule_text(*passes))
                with self.assertRaises(schedule_file.ScheduleError) as caught:
                    schedule_file.load(path)
                self.assertEqual(str(caught.exception), f"{path}: {message}")

    def test_changes_reach_the_pass_or_every_pass(self):
        path = self.write(schedule_text({"reduction": 20.0, "alpha_deg": 8.0},
                                        {"reduction": 18.0, "alpha_deg": 7.0, "fric": 0.2}))
        s = schedule_file.load(path, {"pass2.alpha_deg": 11.0, "fric": 0.05,
                                      "pass1.reduction": 36.0})
        self.assertEqual([p.alpha_deg for p in s.passes], [8.0, 11.0])
        self.assertEqual([p.fric for p in s.passes], [0.05, 0.2])   # a pass's own value wins
        self.assertAlmostEqual(s.passes[0].r_out, 8.0)
        self.assertAlmostEqual(s.passes[1].r_in, 8.0)
        with self.assertRaises(schedule_file.ScheduleError) as caught:
            schedule_file.load(path, {"pass3.alpha_deg": 5.0})
        self.assertIn("pass3.alpha_deg: no such pass (the schedule has 2)", str(caught.exception))


class BurstIndicatorsByHand(unittest.TestCase):
    def test_cockcroft_latham_of_a_small_field(self):
        # Three points of a streamline, flow stress sigma_bar = 100 MPa everywhere:
        #   A: sigma_1 = s22 = 50 -> 0.5;  B: in-plane principal 0 + sqrt(20^2 + 15^2) = 25 ->
        #   0.25;  C: all compressive -> 0. Equivalent strains 0, 0.1, 0.3.
        # C = (0.5 + 0.25)/2 * 0.1 + (0.25 + 0)/2 * 0.2 = 0.0625.
        k = 100.0 / math.sqrt(3.0)
        value = burst.cockcroft_latham(
            s11=[10.0, -20.0, -30.0], s22=[50.0, 20.0, -10.0], s12=[0.0, 15.0, 0.0],
            s33=[10.0, 0.0, -30.0], sigi=[k, k, k],
            epi=[0.0, 0.1 * math.sqrt(3.0), 0.3 * math.sqrt(3.0)])
        self.assertAlmostEqual(value, 0.0625, places=12)

    def test_shape_factor(self):
        # 8 degrees, 19 % reduction: (0.13963 / 0.19) * (1 + 0.9)^2 = 2.6531
        self.assertAlmostEqual(burst.shape_factor(8.0, 0.19),
                               math.radians(8.0) / 0.19 * 3.61, places=12)


class FlowStressOfTheLibrary(unittest.TestCase):
    def test_law_200_against_its_closed_form_and_a_law_without_formula(self):
        require_built()
        from plovar_io.flow_stress import flow_stress, tensile_flow_stress
        cf = (500.0, 0.0, 0.0, 20.0, 0.15, 0.0, 0.0)
        # Law 200: c1 (1 + c4 e / sqrt3)^c5 / sqrt3; the strain is limited to [0.001, 20].
        for strain, used in ((0.5, 0.5), (0.0, float(np.float32(0.001))), (25.0, 20.0)):
            with self.subTest(strain=strain):
                expected = 500.0 * (1.0 + 20.0 * used / math.sqrt(3.0)) ** 0.15
                self.assertAlmostEqual(tensile_flow_stress(200, cf, 1.0, strain, 20.0, LIB),
                                       expected, delta=1e-9 * expected)
        with self.assertRaises(plovar_io.PlovarError):
            flow_stress(2, cf, 1.0, 0.5, 20.0, LIB)


class SchedulesThroughTheLibrary(TempDir):
    @classmethod
    def setUpClass(cls):
        require_built()

    def run_file(self, text, name):
        s = schedule_file.load(self.write(text, name + ".toml"))
        return run_schedule(s, str(self.dir / name), host=HOST, lib=LIB)

    def test_one_pass_is_the_plain_step_byte_for_byte(self):
        nr = 2
        runs = self.run_file(schedule_text(
            {"exit_radius": 9.0, "alpha_deg": 8.0, "fric": 0.1, "speed": 0.5},
            top=f"nr = {nr}\n"), "one")
        plain = self.dir / "plain"
        plain.mkdir()
        _, step = drawing.run_step(drawing.Process(), nr, str(plain), host=HOST, lib=LIB)
        for name in ("solver_in.tmp", "solver.tmp"):
            with self.subTest(name):
                self.assertEqual((self.dir / "one" / "pass_1" / name).read_bytes(),
                                 (plain / name).read_bytes())
        self.assertEqual(runs[0].row["draw_stress_MPa"], step.res1)
        self.assertEqual(runs[0].row["draw_force_N"], step.res2)

    def test_two_passes_carry_the_strain_and_stay_above_the_ideal_work(self):
        runs = self.run_file(schedule_text({"reduction": 20.0, "alpha_deg": 8.0},
                                           {"reduction": 18.0, "alpha_deg": 7.0},
                                           top="nr = 3\n"), "two")
        first, second = runs
        # The components handed on have the exit strain as their measure.
        e11, e22, e12, e33 = (np.asarray(c) for c in (second.state.ep11, second.state.ep22,
                                                      second.state.ep12, second.state.ep33))
        measure = np.sqrt(float(np.float32(2.0 / 3.0)) * ((e11 - e22) ** 2 + (e22 - e33) ** 2
                                                          + (e33 - e11) ** 2) + e12 ** 2)
        carried = np.interp(
            [r * first.profile.surface / second.process.radius(z) for r, z in second.state.coord],
            first.profile.radius, first.profile.epi)
        np.testing.assert_allclose(measure, carried, rtol=1e-7)
        np.testing.assert_allclose(stretch_components([0.6])[1], [0.6 / math.sqrt(3.0)])
        # Entry-plane nodes of pass 2 start from pass 1's exit strain at the mapped radius
        # (r * R_exit / R_entry: the same radius, the bar entering as it left).
        out, coord = second.output, np.asarray(second.output.coord)
        entry = [i for i in range(second.state.ncorn) if coord[i, 1] == 0.0]
        self.assertGreaterEqual(len(entry), 4)
        mapped = coord[entry, 0] * first.profile.surface / second.process.r0
        expected = np.interp(mapped, first.profile.radius, first.profile.epi)
        np.testing.assert_allclose([out.epi[i] for i in entry], expected, rtol=0.02)
        self.assertTrue(min(out.epi[i] for i in entry) > 0.3)     # not a fresh bar
        for run in runs:
            with self.subTest(pass_=run.row["pass"]):
                self.assertLess(run.row["ideal_stress_MPa"], run.row["draw_stress_MPa"])
        # Carried strain hardens the bar: the exit flow stress rises pass by pass.
        self.assertGreater(second.row["flow_stress_exit_MPa"], first.row["flow_stress_exit_MPa"])
        self.assertAlmostEqual(second.row["cockcroft_latham_total"],
                               first.row["cockcroft_latham_pass"]
                               + second.row["cockcroft_latham_pass"], places=12)

    def test_burst_prone_pass_is_flagged_and_a_conservative_one_is_not(self):
        for name, reduction, alpha, tensile in (("prone", 8.0, 30.0, True),
                                                ("conservative", 30.0, 5.0, False)):
            with self.subTest(name):
                row = self.run_file(schedule_text({"reduction": reduction,
                                                   "alpha_deg": alpha}, top="nr = 3\n"),
                                    name)[0].row
                self.assertEqual(row["axis_tensile"], tensile)
                self.assertEqual(row["delta"] > 2.0, tensile)


class CommandLine(TempDir):
    def command(self, path):
        return subprocess.run([sys.executable, "-m", "drawing", "schedule", path, "--out",
                               str(self.dir / "out"), "--host", HOST or "", "--lib", LIB or ""],
                              capture_output=True, text=True, timeout=120)

    def test_a_law_the_library_refuses_stops_with_its_message(self):
        require_built()
        bar = BAR.replace("law = 200", "law = 1")        # law 1 with c2 = c3 = 0: no stress
        path = self.write(schedule_text({"reduction": 20.0, "alpha_deg": 8.0}, bar=bar))
        done = self.command(path)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        self.assertIn(f"{path}: pass 1: the library refuses the step: ", done.stderr)
        self.assertIn("flow stress", done.stderr)

    def test_a_bad_file_stops_before_any_call(self):
        path = self.write(schedule_text())
        done = self.command(path)
        self.assertEqual(done.returncode, 1)
        self.assertIn(f"{path}: [[pass]]: the schedule has no pass", done.stderr)
        self.assertFalse((self.dir / "out").exists())


if __name__ == "__main__":
    unittest.main()
