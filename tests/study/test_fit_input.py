"""The fit file, the measured curve and the residuals of the inverse analysis, without kestriva:
bad input named by file and item, units and columns, residuals by hand, and the Jacobian of a
model whose derivative is known, run through a stand-in of the study runner."""
import pathlib
import shutil
import subprocess
import sys
import tempfile
import unittest
from unittest import mock

import numpy as np

import fit_support
import study_fixtures as fx
from post import inpdat
from study.fit import local_stage, objective as fit_objective
from study.fit.curve import (CAP, PENALTY, SimulatedBranch, load_differences, read_measured,
                             residuals)
from study.fit.fitfile import FitFileError, read_fit_file

# A loading branch of 6 points, then 5 unloading points (depth nm, load mN).
POINTS = [(50, 0.5), (100, 2.0), (150, 4.5), (200, 8.0), (250, 12.5), (300, 18.0),
          (290, 14.0), (280, 10.0), (270, 6.0), (260, 3.0), (250, 0.0)]
GOOD = {"material2.sig1": (4000.0, 2000.0, 8000.0)}


class FitFileTestCase(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="fit_input_"))
        self.addCleanup(shutil.rmtree, self.folder)
        inpdat.write(fit_support.tiny_values(), self.folder / "base_inp.dat")
        fit_support.write_curve(self.folder / "measured.csv", POINTS)


class BadInput(FitFileTestCase):
    """Each bad input stops before any case runs, with the file and the item in the message."""

    def write_lines(self, name, lines):
        (self.folder / name).write_text("\n".join(lines) + "\n")

    def test_table(self):
        csv_lines = ["depth_nm,load_mN"] + [f"{h},{p}" for h, p in POINTS]
        cases = [
            # (what, curve lines or None, fit-file changes, words expected in the message)
            ("curve line that does not parse", csv_lines[:7] + ["290,abc"] + csv_lines[8:],
             {}, ["measured.csv, line 8", "no number", "'290,abc'"]),
            ("no loading branch", ["depth_nm,load_mN"] + [f"{300 - 10 * k},{18 - k}"
                                                          for k in range(12)], {},
             ["measured.csv", "no loading branch"]),
            ("every load zero or negative", ["depth_nm,load_mN"] + [f"{h},{-p}"
                                                                    for h, p in POINTS], {},
             ["measured.csv", "every load is zero or negative"]),
            ("a column not found", ["h_nm,P_mN"] + csv_lines[1:], {"curve": {"load": None}},
             ["measured.csv", "no column named 'depth_nm'", "'h_nm', 'P_mN'"]),
            ("unknown unit in the file", ["Depth (inch),Load (mN)"] + csv_lines[1:],
             {"curve": {"depth": None, "load": None, "depth_unit": None, "load_unit": None}},
             ["measured.csv", "depth column", "unknown unit 'inch'"]),
            ("drift measured without a hold", None, {"curve": {"drift": "measure"}},
             ["measured.csv", "the drift needs the time column"]),
            ("drift not a rate", None, {"curve": {"drift": "hold"}},
             ["fit.toml", "[curve] drift = 'hold'", "measure"]),
            ("zero neither an offset nor fit", None, {"curve": {"zero": "guess"}},
             ["fit.toml", "[curve] zero = 'guess'", '"fit"']),
            ("hardening point before the yield point", None,
             {"parameters": {"material2.yield": (4000.0, 2000.0, 8000.0),
                             "material2.E": (450000.0, 30000.0, 500000.0)}},
             ["fit.toml", "a corner of the bounds", "material2.yield = 8000",
              "material2.E = 30000", "eps2 = 0.1"]),
            ("a tie naming an unknown parameter", None,
             {"parameters": dict(GOOD, **{"material1.nu": "material2.nuu"})},
             ["fit.toml", "'material1.nu' = 'material2.nuu'", "'material2.nuu' is not a fitted "
              "value", "material2.sig1"]),
            ("a tie that is no arithmetic", None,
             {"parameters": dict(GOOD, **{"material1.nu": "__import__('os')"})},
             ["fit.toml", "'material1.nu'", "only numbers, names of fitted values"]),
            ("h0 bounds the wrong way round", None,
             {"curve": {"zero": "fit"}, "fit": {"h0": {"min": 5.0, "max": -5.0}}},
             ["fit.toml", "[fit.h0]", "lower bound 5"]),
            ("unknown depth unit", None, {"curve": {"depth_unit": "inch"}},
             ["fit.toml", "depth_unit", "'inch'", "nm"]),
            ("unknown load unit", None, {"curve": {"load_unit": "kg"}},
             ["fit.toml", "load_unit", "'kg'"]),
            ("unknown column name", None, {"curve": {"load": "force"}},
             ["measured.csv", "'force'", "'depth_nm', 'load_mN'"]),
            ("unknown parameter", None, {"parameters": {"material2.sigma1": (1.0, 0.0, 2.0)}},
             ["fit.toml", "'material2.sigma1'", "material2.sig1"]),
            ("integer parameter", None, {"parameters": {"nx": (10.0, 5.0, 20.0)}},
             ["fit.toml", "'nx'", "real values"]),
            ("start outside its bounds", None,
             {"parameters": {"material2.sig1": (9000.0, 2000.0, 8000.0)}},
             ["fit.toml", "material2.sig1", "start value 9000", "2000 .. 8000"]),
            ("lower bound not below the upper", None,
             {"parameters": {"material2.sig1": (4000.0, 4000.0, 4000.0)}},
             ["fit.toml", "material2.sig1", "lower bound 4000", "upper bound 4000"]),
            ("unknown control", None, {"curve": {"control": "force"}},
             ["fit.toml", "[curve] control = 'force'", '"load"']),
            ("depth zero fitted under depth control", None,
             {"curve": {"control": "depth", "zero": "fit"}},
             ["fit.toml", "control = \"depth\"", "cannot be fitted"]),
            ("negative depth noise", None, {"curve": {"depth_noise": -0.1}},
             ["fit.toml", "[curve] depth_noise", ">= 0"]),
            ("no steps", None, {"fit": {"steps": 0}}, ["fit.toml", "[fit] steps", "1 to 1000"]),
            ("negative friction", None, {"top": {"friction": -0.1}},
             ["fit.toml", "friction", "-0.1", "0 to 10"]),
            ("unknown plasticity law", None, {"top": {"plasticity": "flow"}},
             ["fit.toml", "plasticity", "'flow'", '"incremental"']),
            ("incremental plasticity in the specified formulation", None,
             {"top": {"plasticity": "incremental", "formulation": "specified"}},
             ["fit.toml", "plasticity", "needs formulation = \"axisymmetric\""]),
            ("missing base", None, {"base": "nowhere.dat"}, ["fit.toml", "nowhere.dat"]),
            ("unknown item", None, {"curve": {"depth_units": "nm"}},
             ["fit.toml", "[curve]", "'depth_units'"]),
            ("unknown Slurm setting", None, {"slurm": {"partitions": "short"}},
             ["fit.toml", "slurm.partitions", "unknown item", "partition"]),
            ("Slurm setting of the wrong type", None, {"slurm": {"cpus": "two"}},
             ["fit.toml", "slurm.cpus", "'two'", "wrong type"]),
            ("Slurm throttle not positive", None, {"slurm": {"throttle": 0}},
             ["fit.toml", "slurm.throttle", "positive"]),
            ("noise neither a load nor a percentage", None, {"curve": {"noise": "1 mN"}},
             ["fit.toml", "[curve] noise", "'1 mN'", '"1%"']),
            ("noise not positive", None, {"curve": {"noise": -0.01}},
             ["fit.toml", "[curve] noise", "positive"]),
            ("no local start", None, {"fit": {"local_starts": 0}},
             ["fit.toml", "[fit] local_starts", "at least 1"]),
            ("unknown formulation", None, {"top": {"formulation": "plane"}},
             ["fit.toml", "formulation", "'plane'", '"axisymmetric"']),
            ("negative tip radius", None, {"top": {"tip_radius": -0.001}},
             ["fit.toml", "tip_radius", "-0.001", "0 to 1000"]),
        ]
        for what, curve, changes, words in cases:
            with self.subTest(what):
                self.write_lines("measured.csv", curve or csv_lines)
                parameters = changes.pop("parameters", GOOD)
                base = changes.pop("base", "base_inp.dat")
                top = changes.pop("top", None)
                path = fit_support.write_fit_file(self.folder, parameters, base=base, top=top,
                                                  **changes)
                with self.assertRaises(FitFileError) as caught:
                    read_fit_file(path)
                for word in words:
                    self.assertIn(word, str(caught.exception))
                self.assertFalse((self.folder / "fit_out").exists())


class Noise(FitFileTestCase):
    def test_given_absolute_and_relative_noise_of_the_bins(self):
        from study.fit.uncertainty import noise_of
        (self.folder / "measured.csv").write_text(
            "\n".join(["depth_nm,load_uN"] + [f"{h},{p * 1000.0}" for h, p in POINTS]) + "\n")
        p_max = max(p for _, p in POINTS)
        # The peak sample is a bin of both branches.
        loads = np.array([p for _, p in POINTS[:6]] + [p for _, p in POINTS[5:]])
        for noise, expected in ((2.0, np.full(len(loads), 0.002)),
                                ("1%", 0.01 * np.maximum(loads, 0.05 * p_max))):
            with self.subTest(noise=noise):
                path = fit_support.write_fit_file(
                    self.folder, GOOD, curve={"load": "load_uN", "load_unit": "uN",
                                              "noise": noise})
                # No hold to measure a depth noise over, one point per bin: the loads' own.
                np.testing.assert_allclose(noise_of(read_fit_file(path)).load, expected,
                                           rtol=1e-12)

    def test_estimate_from_the_scatter_about_a_local_quadratic(self):
        # A smooth curve with known noise: the estimate lies within 15 % of it (about 200
        # points: the estimate's own scatter is some 5 %).
        from study.fit.uncertainty import branch_sigma_estimate
        rng = np.random.default_rng(5)
        h = np.linspace(0.01, 0.3, 200)
        estimates = [branch_sigma_estimate(100.0 * h ** 2 + 0.05 * rng.standard_normal(200))
                     for _ in range(5)]
        for estimate in estimates:
            self.assertAlmostEqual(estimate / 0.05, 1.0, delta=0.15)


class CommandLine(FitFileTestCase):
    def test_refused_options_name_the_item_and_run_nothing(self):
        path = fit_support.write_fit_file(self.folder, GOOD)
        environment = fx.child_environment()
        cases = [
            (["--map", "material2.sig1", "material2.nu"], ["fit.toml", "--map material2.nu",
                                                           "not a fitted parameter"]),
            (["--map", "material2.sig1", "material2.sig1"], ["two different parameters"]),
            (["--jobs", "0"], ["fit.toml", "--jobs 0"]),
        ]
        for options, words in cases:
            with self.subTest(options=options):
                done = subprocess.run([sys.executable, "-m", "study", "fit", str(path)] + options,
                                      capture_output=True, text=True, env=environment,
                                      timeout=120)
                self.assertEqual(done.returncode, 2, done.stderr)
                for word in words:
                    self.assertIn(word, done.stderr)
                self.assertFalse((self.folder / "fit_out").exists())


    def test_missing_program_is_named_and_leaves_no_fit_directory(self):
        path = fit_support.write_fit_file(self.folder, GOOD)
        text = path.read_text(encoding="utf-8").splitlines()
        text = [line if not line.startswith("program = ") else 'program = "nowhere/kestriva"'
                for line in text]
        path.write_text("\n".join(text) + "\n", encoding="utf-8")
        done = subprocess.run([sys.executable, "-m", "study", "fit", str(path)],
                              capture_output=True, text=True, env=fx.child_environment(),
                              timeout=120)
        self.assertEqual(done.returncode, 2, done.stderr)
        self.assertIn("nowhere/kestriva does not exist", done.stderr)
        self.assertFalse((self.folder / "fit_out").exists())


class MeasuredCurve(FitFileTestCase):
    def test_units_columns_and_branches(self):
        # The same curve in other units, columns and separators reads to the same um and mN.
        cases = [
            ("nm and mN by name", "depth_nm,load_mN", ",", 1.0, 1.0, "depth_nm", "load_mN",
             "nm", "mN", 0),
            ("um and uN by number", "# a comment line\nh P", " ", 1e-3, 1e3, 1, 2, "um", "uN",
             2),
            ("mm and N, whitespace", "", "\t", 1e-6, 1e-3, 1, 2, "mm", "N", 0),
            ("micro sign", "x,depth,load", ",", 1e-3, 1.0, "depth", "load", "µm", "mN", 0),
        ]
        for what, header, separator, h_scale, p_scale, d_col, l_col, d_unit, l_unit, skip \
                in cases:
            with self.subTest(what):
                path = self.folder / "curve.txt"
                rows = [(h * h_scale, p * p_scale) for h, p in POINTS]
                if header.startswith("x,"):
                    text = header + "\n" + "".join(f"0,{h},{p}\n" for h, p in rows)
                    path.write_text(text)
                else:
                    fit_support.write_curve(path, rows, header, separator)
                curve = read_measured(path, depth=d_col, load=l_col, depth_unit=d_unit,
                                      load_unit=l_unit, skip=skip)
                loading, unloading = curve.branches
                np.testing.assert_allclose(loading.depth, [0.05, 0.1, 0.15, 0.2, 0.25, 0.3],
                                           rtol=1e-9)
                np.testing.assert_allclose(loading.load, [0.5, 2, 4.5, 8, 12.5, 18], rtol=1e-9)
                # The peak sample belongs to both branches.
                np.testing.assert_allclose(unloading.depth, [0.3, 0.29, 0.28, 0.27, 0.26, 0.25],
                                           rtol=1e-9)
                self.assertAlmostEqual(curve.p_max, 18.0)

def branch(kind, depth, load):
    return SimulatedBranch(kind, np.array(depth, float), np.array(load, float))


class Residuals(FitFileTestCase):
    """The measured curve is P = 200 h² (um, mN) while loading and falls from (0.3, 18) by 4,
    4, 4, 3, 3 mN per 10 nm while unloading."""

    def setUp(self):
        super().setUp()
        self.curve = read_measured(self.folder / "measured.csv")
        self.loading = branch("loading", [0.0, 0.1, 0.2, 0.3], [0.0, 2.0, 8.0, 18.0])

    def parts(self, values):
        """The values of the loading bins and of the unloading bins."""
        count = len(self.curve.branches[0].depth)
        return values[:count], values[count:]

    def test_load_control_compares_depths_at_the_measured_loads(self):
        unloading = branch("unloading", [0.3, 0.25], [18.0, 0.0])
        difference, inside = load_differences(self.curve, [self.loading, unloading], 0.0,
                                              "load")
        loading, unloaded = self.parts(difference)
        # Between steps the depth is linear in sqrt(P): exact on P = 200 h².
        np.testing.assert_allclose(loading, 0.0, atol=1e-12)
        # Unloading, linear in P^(2/3) from (0.3, 18) to (0.25, 0): at the measured 14 mN the
        # simulated depth is 0.25 + 0.05 (14/18)^(2/3); the measured slope at 0.29 um is
        # (14 - 10)/0.01 (one-sided at the end of the branch).
        depth = self.curve.branches[1].depth
        at = int(np.argmin(np.abs(depth - 0.29)))
        expected = 400.0 * (0.29 - (0.25 + 0.05 * (14.0 / 18.0) ** (2.0 / 3.0)))
        self.assertAlmostEqual(unloaded[at], expected, places=9)
        self.assertTrue(np.all(inside))
        # The depth offset enters through the measured depths alone: h - h0 at the same load.
        shifted, _ = load_differences(self.curve, [self.loading, unloading], 10.0, "load")
        slope = np.gradient([0.5, 2.0, 4.5, 8.0, 12.5, 18.0], [0.05, 0.1, 0.15, 0.2, 0.25, 0.3])
        np.testing.assert_allclose(self.parts(shifted)[0], -0.01 * np.maximum(
            np.abs(slope), 0.05 * np.abs(slope).max()), rtol=1e-9)

    def test_depth_control_compares_loads_at_the_measured_depths(self):
        unloading = branch("unloading", [0.3, 0.25], [18.0, 0.0])
        difference, _ = load_differences(self.curve, [self.loading, unloading], 0.0, "depth")
        loading, unloaded = self.parts(difference)
        # 0.05 um lies half-way from 0 to 0.1: 1 mN against the measured 0.5.
        self.assertAlmostEqual(loading[0], 0.5)
        # 0.29 um lies 4/5 of the way from 0.25 to 0.3: 14.4 against 14.
        depth = self.curve.branches[1].depth
        self.assertAlmostEqual(unloaded[int(np.argmin(np.abs(depth - 0.29)))], 0.4)

    def test_noise_weights_and_the_cut(self):
        unloading = branch("unloading", [0.3, 0.25], [18.0, 0.0])
        noise = np.full(self.curve.points, 0.5)
        difference, _ = load_differences(self.curve, [self.loading, unloading], 0.0, "depth")
        r = residuals(self.curve, [self.loading, unloading], 0.0, noise, (2.0, 0.5), "depth")
        loading, unloaded = self.parts(r)
        np.testing.assert_allclose(loading, 2.0 * self.parts(difference)[0] / 0.5)
        np.testing.assert_allclose(unloaded, 0.5 * self.parts(difference)[1] / 0.5)
        # An absurd simulated load is cut at CAP maximum loads, below a failed case.
        absurd = branch("loading", [0.0, 0.3], [0.0, 1e6])
        r = residuals(self.curve, [absurd, unloading], 0.0, noise, (1.0, 1.0), "depth")
        self.assertAlmostEqual(float(r.max()), CAP * 18.0 / 0.5)
        self.assertLess(CAP, PENALTY)


class StandInRunner:
    """run_cases as the fit calls it; the "simulation" is P = k·sig1·h² while loading and a
    straight unloading to lift-off at half the depth, with k·sig1 + sig2/1000 in place of k·sig1
    for the second parameter."""

    def __init__(self, fail_above=None):
        self.calls = []
        self.options = []       # the kestriva run options of each call
        self.fail_above = fail_above

    def __call__(self, out_dir, program, base, cases, **options):
        self.calls.append(cases)
        self.options.append(options.get("options"))
        records = []
        for number, case in enumerate(cases):
            failed = self.fail_above is not None and case["material2.sig1"] > self.fail_above
            records.append({"hash": f"h{len(self.calls)}_{number}", "dir": dict(case),
                            "status": "failed" if failed else "ok", "exit_code": 1 if failed
                            else 0, "message": "material 2 sig1 refused" if failed else "",
                            "run_time": 0.0, "outputs": {}})
        return records


def stand_in_curve(case, stages=None):
    scale = 1e-4 * case["material2.sig1"] + case.get("material2.sig2", 0.0) / 1e6
    h = np.linspace(0.0, 0.3, 7)
    return [branch("loading", h, scale * (h * 100) ** 2),
            branch("unloading", [0.3, 0.15], [scale * 900, 0.0])]


class Jacobian(FitFileTestCase):
    def objective(self, parameters, runner, step=0.03, top=None):
        path = fit_support.write_fit_file(self.folder, parameters, fit={"step": step}, top=top)
        setup = read_fit_file(path)
        patcher = mock.patch("study.fit.objective.read_simulated", stand_in_curve)
        patcher.start()
        self.addCleanup(patcher.stop)
        objective = fit_objective.Objective(setup, runner=runner, echo=lambda text: None)
        self.addCleanup(objective.close)
        return setup, objective

    def test_central_differences_of_a_linear_model_in_one_call(self):
        runner = StandInRunner()
        setup, objective = self.objective({"material2.sig1": (4000.0, 2000.0, 8000.0),
                                          "material2.sig2": (5000.0, 3000.0, 5100.0)}, runner)
        r0, jacobian = local_stage.jacobian(setup, objective, (4000.0, 5000.0))
        # One call holds the centre and the two points of each value; sig2 stops at its upper
        # bound (5150 > 5100).
        self.assertEqual(len(runner.calls), 1)
        self.assertEqual([(c["material2.sig1"], c["material2.sig2"]) for c in runner.calls[0]],
                         [(4000.0, 5000.0), (3880.0, 5000.0), (4120.0, 5000.0),
                          (4000.0, 4850.0), (4000.0, 5100.0)])
        # The model is linear in both values: the derivative of every residual is exact.
        curve = setup.curve
        depths = np.concatenate([b.depth for b in curve.branches])
        noise = setup.noise_model.load

        def at(sig1):
            return residuals(curve, stand_in_curve({"material2.sig1": sig1,
                                                    "material2.sig2": 5000.0}),
                             0.0, noise, (1.0, 1.0), setup.control)

        base = at(4000.0)
        np.testing.assert_allclose(r0, base, rtol=1e-12, atol=1e-12)
        # sig1 enters the load scale linearly, sig2 a hundredth as strongly: the central
        # differences are the derivative of the residuals to the difference step's order.
        derivative = (at(4001.0) - at(3999.0)) / 2.0
        np.testing.assert_allclose(jacobian[:, 0], derivative, rtol=2e-3, atol=1e-9)
        np.testing.assert_allclose(jacobian[:, 1], derivative / 100.0, rtol=2e-3, atol=1e-9)
        self.assertEqual(jacobian.shape, (len(depths), 2))
        # A second Jacobian at the same point runs nothing.
        local_stage.jacobian(setup, objective, (4000.0, 5000.0))
        self.assertEqual(len(runner.calls), 1)

    def test_every_case_runs_with_the_formulation_and_tip_of_the_fit_file(self):
        for top, expected in (({}, {"formulation": "axisymmetric"}),
                              ({"plasticity": "incremental"},
                               {"formulation": "axisymmetric", "plasticity": "incremental"}),
                              ({"formulation": "specified", "tip_radius": 0.0002,
                                "friction": 0.1},
                               {"formulation": "specified", "tip_radius": 0.0002,
                                "friction": 0.1})):
            with self.subTest(top=top):
                runner = StandInRunner()
                setup, objective = self.objective(GOOD, runner, top=top)
                self.assertEqual(setup.options, expected)
                objective.run([(4000.0,), (4100.0,)])
                # Every case runs the record's load program from the fit's stage file.
                stages = runner.options[0].pop("stages")
                self.assertEqual(runner.options, [expected])
                self.assertIn("load 18 mN 16\nunload liftoff 12\n",
                              pathlib.Path(stages).read_text())

    def test_a_tied_value_follows_its_expression_in_every_case(self):
        runner = StandInRunner()
        setup, objective = self.objective({"material2.sig1": (4000.0, 2000.0, 8000.0),
                                          "material2.sig2": "1.25 * material2.sig1 + 0"},
                                          runner)
        self.assertEqual(setup.names, ["material2.sig1"])
        objective.run([(4000.0,), (4400.0,)])
        self.assertEqual(runner.calls, [[{"material2.sig1": 4000.0, "material2.sig2": 5000.0},
                                         {"material2.sig1": 4400.0, "material2.sig2": 5500.0}]])

    def test_failed_case_gives_penalty_and_a_log_line(self):
        runner = StandInRunner(fail_above=4100.0)
        setup, objective = self.objective({"material2.sig1": (4000.0, 2000.0, 8000.0)}, runner)
        r0, jacobian = local_stage.jacobian(setup, objective, (4000.0,))
        self.assertTrue(np.all(np.isfinite(jacobian)))
        failed = objective.run([(4120.0,)])[0]
        np.testing.assert_allclose(failed, PENALTY * 18.0 / setup.noise_model.load)
        self.assertEqual(objective.failures, 1)
        log = (setup.out / fit_objective.LOG_FILE).read_text()
        self.assertIn("(material2.sig1 = 4120): failed: material 2 sig1 refused", log)


if __name__ == "__main__":
    unittest.main()
