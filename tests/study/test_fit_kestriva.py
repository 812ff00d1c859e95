"""The fit against real kestriva runs on a tiny specimen: a fit that starts at the answer, a
restart that runs nothing, a fit with a case kestriva refuses, the map of a small grid, and a
base input kestriva refuses.  The "measured" curves are direct runs of kestriva."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

import fit_support
import study_fixtures as fx
from post import inpdat
from study import fit_output, fit_run
from study.fit_input import FitFileError, read_fit_file

TRUE = {"material2.sig1": 4000.0, "material2.sig2": 5000.0}
BOUNDS = {"material2.sig1": (2000.0, 8000.0), "material2.sig2": (2500.0, 10000.0)}


def quiet(text):
    pass


class TinyFit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="fit_kestriva_"))
        cls.addClassCleanup(shutil.rmtree, cls.folder)
        cls.branches = fit_support.direct_curve(fit_support.tiny_values(**TRUE),
                                                cls.folder / "direct")
        cls.points = cls.branches[0] + cls.branches[1]

    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(dir=self.folder))
        inpdat.write(fit_support.tiny_values(), self.work / "base_inp.dat")
        fit_support.write_curve(self.work / "measured.csv", self.points)

    def run_fit(self, parameters, **tables):
        setup = read_fit_file(fit_support.write_fit_file(self.work, parameters, **tables))
        result, objective = fit_run.fit(setup, jobs=2, echo=quiet)
        self.addCleanup(objective.close)
        return setup, result, objective

    def test_start_at_the_answer_ends_at_once_and_a_restart_runs_nothing(self):
        parameters = {n: (TRUE[n],) + BOUNDS[n] for n in TRUE}
        setup, result, objective = self.run_fit(parameters)
        # The curve was made with these values: the residuals vanish and the solver stops
        # after the start point and its Jacobian (lmfit evaluates the best point once more).
        self.assertLessEqual(objective.evaluations, 3)
        self.assertEqual(fit_run.best_point(setup, result), (TRUE["material2.sig1"],
                                                            TRUE["material2.sig2"]))
        self.assertLess(result.chisqr, 1e-10)
        self.assertEqual(len(objective.memo), 3)
        self.assertEqual(objective.new_cases, 3)
        fit_output.write_results(setup, result, objective, 1.0)
        for name in ("fit_report.txt", "fit_curve.csv", "fit.png", "best_inp.dat",
                     "fit_log.txt", "fit_result.json"):
            self.assertTrue((setup.out / name).is_file(), name)
        self.assertEqual(inpdat.read(setup.out / "best_inp.dat"),
                         inpdat.complete(dict(setup.base, **TRUE)))
        rows = (setup.out / "fit_curve.csv").read_text().splitlines()
        self.assertEqual(len(rows), 1 + len(self.points))
        # A restarted fit finds every case in the cache.
        again, result_again, objective_again = self.run_fit(parameters)
        self.assertEqual(objective_again.new_cases, 0)
        self.assertEqual(len(objective_again.memo), 3)
        self.assertEqual(fit_run.best_point(again, result_again),
                         fit_run.best_point(setup, result))

    def test_map_of_a_small_grid_has_the_best_point_at_its_minimum(self):
        parameters = {n: (TRUE[n],) + BOUNDS[n] for n in TRUE}
        setup, result, objective = self.run_fit(parameters, fit={"map_points": 3})
        names = list(TRUE)
        axis_a, axis_b, grid = fit_output.write_map(setup, result, objective, names)
        self.assertEqual(grid.shape, (3, 3))
        best = fit_run.best_point(setup, result)
        lowest = np.unravel_index(np.argmin(grid), grid.shape)
        self.assertEqual((axis_a[lowest[1]], axis_b[lowest[0]]), best)
        # Grid values are sums of squares against direct runs of their cases: the same step
        # depths, and no load below the depth where a run's indenter lifted off.
        p_max = max(p for _, p in self.points)
        for (j, i) in [(0, 0), (2, 1), (1, 2)]:
            values = dict(zip(names, (axis_a[i], axis_b[j])))
            loading, unloading = fit_support.direct_curve(fit_support.tiny_values(**values),
                                                          self.work / f"direct_{i}_{j}")
            expected = 0.0
            for measured, direct in zip(self.branches, (loading, unloading)):
                loads = {round(h, 6): p for h, p in direct}
                lift_off = min(h for h, _ in direct)
                for h, p in measured:
                    simulated = loads[round(h, 6)] if h >= lift_off else 0.0
                    expected += ((simulated - p) / p_max) ** 2
            self.assertAlmostEqual(grid[j, i], expected, delta=1e-12 + 1e-9 * expected)
        self.assertTrue((setup.out / "fit_map.png").is_file())
        self.assertEqual(len((setup.out / "fit_map.csv").read_text().splitlines()), 10)

    def test_a_case_kestriva_refuses_is_logged_and_the_fit_finishes(self):
        # Poisson's ratio of the coating may reach 0.6 by its bounds; kestriva refuses 0.5 and
        # above, and the first Jacobian steps from 0.49 to 0.5047.  The curve has 0.45.
        loading, unloading = fit_support.direct_curve(
            fit_support.tiny_values(**{"material2.nu": 0.45}), self.work / "direct")
        fit_support.write_curve(self.work / "measured.csv", loading + unloading)
        setup, result, objective = self.run_fit({"material2.nu": (0.49, 0.3, 0.6)},
                                               fit={"max_evaluations": 6})
        self.assertGreaterEqual(objective.failures, 1)
        log = (setup.out / fit_run.LOG_FILE).read_text()
        self.assertIn("(material2.nu = 0.5047): failed: ", log)
        self.assertIn("material 2 nu = 0.5047", log)
        # A failed case is worse than every case that ran: the fit ends on one that ran.
        best = fit_run.best_point(setup, result)
        self.assertIsNone(fit_run.case_problem(objective.memo[best][1]))
        self.assertLess(best[0], 0.5)
        fit_output.write_results(setup, result, objective, 1.0)
        self.assertIn(f"{objective.failures} failed", (setup.out / "fit_report.txt").read_text())

    def test_a_base_kestriva_refuses_stops_with_its_message(self):
        inpdat.write(fit_support.tiny_values(**{"material1.eps2": 0.001}),
                     self.work / "bad_inp.dat")
        path = fit_support.write_fit_file(self.work, {"material2.sig1": (4000.0, 2000.0,
                                                                         8000.0)},
                                          base="bad_inp.dat")
        environment = fx.child_environment()
        done = subprocess.run([sys.executable, "-m", "study", "fit", str(path), "--jobs", "1"],
                              capture_output=True, text=True, env=environment, timeout=300)
        self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
        for words in ("fit.toml", "bad_inp.dat", "kestriva refuses",
                      "expected a strain above eps1"):
            self.assertIn(words, done.stderr)
        self.assertNotIn("Traceback", done.stderr)
        with self.assertRaises(FitFileError):
            setup = read_fit_file(path)
            fit_run.fit(setup, jobs=1, echo=quiet)[1].close()


if __name__ == "__main__":
    unittest.main()
