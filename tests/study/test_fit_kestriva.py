"""The fit against real kestriva runs on a tiny specimen in the axisymmetric formulation: a fit
that starts at the answer of a curve made on the fit's own program, a restart that runs nothing,
a fit with a case kestriva refuses, the map of a small grid, a base input kestriva refuses, the
recovery of two values from starts 25-30 % away on either side of them from curves made on
another program (more steps, to a depth), and the warning of an answer at a bound.  The
"measured" curves are direct runs of kestriva."""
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
from study.fit import objective as objective_module, objective_map, report
from study.fit import run as fit_run
from study.fit.fitfile import FitFileError, read_fit_file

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
        """A fit with 1 % noise, a small global stage and one local search (from the start)
        unless the tables say otherwise: the tiny cases cost little, their batches more."""
        tables.setdefault("curve", {"noise": "1%"})
        tables["fit"] = dict({"global_points": 6, "local_starts": 1, "posterior": False},
                             **tables.get("fit", {}))
        setup = read_fit_file(fit_support.write_fit_file(self.work, parameters, **tables))
        result, objective = fit_run.fit(setup, jobs=2, echo=quiet)
        self.addCleanup(objective.close)
        return setup, result, objective

    def test_start_at_the_answer_ends_there_and_a_restart_runs_nothing(self):
        # A curve made on the program the fit runs: a loading to its top load in 16 steps and
        # the unloading to lift-off in 12.
        top = self.points[len(self.branches[0]) - 1][1]
        branches = fit_support.direct_curve(
            fit_support.tiny_values(**TRUE), self.work / "own",
            (("load", f"{top:.9g} mN", 16), ("unload", "liftoff", 12)))
        self.points = branches[0] + branches[1]
        fit_support.write_curve(self.work / "measured.csv", self.points)
        parameters = {n: (TRUE[n],) + BOUNDS[n] for n in TRUE}
        setup, result, objective = self.run_fit(parameters)
        # The curve was made with these values: the residuals vanish there (up to the log's
        # printed digits), no point of the global stage is better, and the local search from
        # it stops at once.
        for value, true in zip(fit_run.best_point(setup, result), TRUE.values()):
            self.assertAlmostEqual(value, true, delta=1e-3 * true)
        self.assertLess(result.chisqr, 0.1)
        self.assertEqual(result.ends[0].start, (TRUE["material2.sig1"], TRUE["material2.sig2"]))
        self.assertLessEqual(objective.cases, setup.max_cases)
        self.assertEqual(objective.new_cases, objective.cases)
        report.write_results(setup, result, objective, 1.0)
        for name in ("fit_report.txt", "fit_curve.csv", "fit.png", "best_inp.dat",
                     "fit_log.txt", "fit_result.json"):
            self.assertTrue((setup.out / name).is_file(), name)
        self.assertEqual(inpdat.read(setup.out / "best_inp.dat"),
                         inpdat.complete(dict(setup.base, **dict(zip(setup.names, result.best)))))
        rows = (setup.out / "fit_curve.csv").read_text().splitlines()
        self.assertEqual(len(rows), 1 + setup.curve.points)
        # A restarted fit finds every case in the cache.
        again, result_again, objective_again = self.run_fit(parameters)
        self.assertEqual(objective_again.new_cases, 0)
        self.assertEqual(objective_again.cases, objective.cases)
        self.assertEqual(fit_run.best_point(again, result_again),
                         fit_run.best_point(setup, result))

    def test_map_of_a_small_grid_has_the_best_point_at_its_minimum(self):
        parameters = {n: (TRUE[n],) + BOUNDS[n] for n in TRUE}
        setup, result, objective = self.run_fit(parameters, fit={"map_points": 3})
        names = list(TRUE)
        axis_a, axis_b, grid = objective_map.write_map(setup, result, objective, names)
        self.assertEqual(grid.shape, (3, 3))
        best = fit_run.best_point(setup, result)
        lowest = np.unravel_index(np.argmin(grid), grid.shape)
        self.assertEqual((axis_a[lowest[1]], axis_b[lowest[0]]), best)
        self.assertFalse([w for w in result.warnings if "map point" in w], result.warnings)
        # The grid's value at the best point is the fit's chi-square there.
        at = (list(axis_a).index(best[0]), list(axis_b).index(best[1]))
        self.assertAlmostEqual(grid[at[1], at[0]], result.chisqr, delta=1e-9 * result.chisqr)
        self.assertTrue((setup.out / "fit_map.png").is_file())
        self.assertEqual(len((setup.out / "fit_map.csv").read_text().splitlines()), 10)

    def test_a_case_kestriva_refuses_is_logged_and_the_fit_finishes(self):
        # Poisson's ratio of the coating may reach 0.6 by its bounds; kestriva refuses 0.5 and
        # above, which the global stage and the differences at 0.49 reach.  The curve has 0.45.
        loading, unloading = fit_support.direct_curve(
            fit_support.tiny_values(**{"material2.nu": 0.45}), self.work / "direct")
        fit_support.write_curve(self.work / "measured.csv", loading + unloading)
        setup, result, objective = self.run_fit({"material2.nu": (0.49, 0.3, 0.6)},
                                               fit={"max_evaluations": 6})
        self.assertGreaterEqual(objective.failures, 1)
        log = (setup.out / objective_module.LOG_FILE).read_text()
        self.assertRegex(log, r"\(material2\.nu = 0\.5[0-9]*\): failed: ")
        self.assertRegex(log, r"material 2 nu = 0\.5[0-9]*")
        # A failed case is worse than every case that ran: the fit ends on one that ran.
        best = fit_run.best_point(setup, result)
        self.assertIsNone(objective_module.case_problem(objective.record(best)))
        self.assertLess(best[0], 0.5)
        report.write_results(setup, result, objective, 1.0)
        self.assertIn(f"{objective.failures} failed", (setup.out / "fit_report.txt").read_text())

    def test_recovers_two_values_from_starts_25_to_30_percent_away_on_either_side(self):
        start = {"material2.sig1": 4000.0, "material2.sig2": 5000.0}
        # Truths below and above the start; the start lies 25-30 % away from each.
        for truth in ({"material2.sig1": 3100.0, "material2.sig2": 3900.0},
                      {"material2.sig1": 5300.0, "material2.sig2": 6700.0}):
            with self.subTest(**truth):
                self.setUp()
                branches = fit_support.direct_curve(fit_support.tiny_values(**truth),
                                                    self.work / "direct")
                fit_support.write_curve(self.work / "measured.csv", branches[0] + branches[1])
                parameters = {n: (start[n],) + BOUNDS[n] for n in start}
                setup, result, objective = self.run_fit(
                    parameters)
                for name, value, error in zip(setup.names, result.best, result.stderr):
                    self.assertLess(abs(value / truth[name] - 1.0), 0.03, (name, value))
                    self.assertLess(abs(value - truth[name]), 3.0 * error, (name, value, error))
                # The tiny grid's curve bends where each of its few surface nodes meets the
                # face, between the steps of either program: the misfit is that of the mesh,
                # and the report says so.
                self.assertTrue([w for w in result.warnings if "reduced chi-square" in w])
                self.assertLessEqual(objective.cases, setup.max_cases)
                self.assertFalse([w for w in result.warnings if "bound" in w], result.warnings)

    def test_an_answer_at_a_bound_is_warned_of(self):
        # The curve has sig1 = 4000 (and the base its sig2); the bounds stop the fit at 3800.
        inpdat.write(fit_support.tiny_values(**{"material2.sig2": TRUE["material2.sig2"]}),
                     self.work / "base_inp.dat")
        setup, result, objective = self.run_fit({"material2.sig1": (3000.0, 2000.0, 3800.0)},
                                               fit={"global_points": 4})
        self.assertAlmostEqual(result.best[0], 3800.0, delta=38.0)
        warned = [w for w in result.warnings if "upper bound 3800" in w]
        self.assertTrue(warned, result.warnings)
        report.write_results(setup, result, objective, 1.0)
        self.assertIn("WARNING: material2.sig1 = ", (setup.out / "fit_report.txt").read_text())

    def test_a_curve_in_the_wrong_unit_stops_after_the_start_case(self):
        # The loads are in mN; read as N they are a thousand times the simulated ones.
        fit_support.write_curve(self.work / "measured.csv", self.points, header="depth,load")
        path = fit_support.write_fit_file(self.work, {"material2.sig1": (4000.0, 2000.0,
                                                                         8000.0)},
                                          curve={"load_unit": "N", "depth": "depth",
                                                 "load": "load"})
        with self.assertRaises(FitFileError) as caught:
            fit_run.fit(read_fit_file(path), jobs=1, echo=quiet)
        for words in ("fit.toml", "load_unit = 'N'", "check the units"):
            self.assertIn(words, str(caught.exception))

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
