"""The fit of instrument-like records against real kestriva runs on a tiny specimen: a record
with a depth offset and a thermal drift whose material value and offset the fit recovers
(without a case per offset), and the stage schedule of a record of two load-unload cycles."""
import pathlib
import shutil
import tempfile
import unittest

import numpy as np

import fit_support
from post import inpdat, material_terms
from study.fit import run as fit_run
from study.fit.curve import PENALTY
from study.fit.fitfile import FitFileError, H0, deepest_depth, read_fit_file
from study.fit.objective import Objective, case_key

TRUE = {"material2.yield": 4000.0}
OFFSET = 5.0        # nm
DRIFT = 0.05        # nm/s


def quiet(text):
    pass


class OffsetAndDrift(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="fit_record_"))
        self.addCleanup(shutil.rmtree, self.work)
        values = material_terms.apply(fit_support.tiny_values(), TRUE)
        branches = fit_support.direct_curve(values, self.work / "direct")
        fit_support.instrument_record(self.work / "record.txt", branches, offset=OFFSET,
                                      drift=DRIFT, load_noise=0.005, depth_noise=0.2)
        inpdat.write(fit_support.tiny_values(), self.work / "base_inp.dat")

    def test_recovers_the_yield_stress_and_the_offset_without_a_case_per_offset(self):
        path = fit_support.write_fit_file(
            self.work, {"material2.yield": (3000.0, 2000.0, 8000.0)}, curve_file="record.txt",
            curve={"depth": None, "load": None, "depth_unit": None, "load_unit": None,
                   "drift": "measure", "zero": "fit", "noise": "0.5%", "points": 30},
            fit={"global_points": 6, "local_starts": 1,
                 "h0": {"start": 0.0, "min": -5.0, "max": 15.0}})
        setup = read_fit_file(path)
        self.assertEqual(setup.names, ["material2.yield", H0])
        # The drift measured over the drift hold; the hold at the top is left out.
        self.assertAlmostEqual(setup.curve.reduced.drift.rate, DRIFT, delta=0.01)
        self.assertEqual(len(setup.curve.reduced.holds), 2)
        result, objective = fit_run.fit(setup, jobs=2, echo=quiet)
        self.addCleanup(objective.close)
        yield_stress, h0 = result.best
        error_yield, error_h0 = result.stderr
        self.assertLess(abs(yield_stress / TRUE["material2.yield"] - 1.0), 0.03, result.best)
        # The tiny grid's branches are straight between six steps: a bias of a nanometre or two.
        self.assertLess(abs(h0 - OFFSET), 2.0, (result.best, result.stderr))
        self.assertLess(abs(h0 - OFFSET), 4.0 * error_h0 + 0.5, result.stderr)
        self.assertGreater(error_yield, 0.0)
        # Every case is one yield stress: points that differ only in h0 share their case.
        cases = {case_key(setup, p) for p in objective.residual_memo}
        self.assertEqual(len(cases), len(objective.memo))
        self.assertLess(len(objective.memo), len(objective.residual_memo))


class TwoCycles(unittest.TestCase):
    """A load-controlled record P = K h² while loading beyond every earlier load, elastic
    below it (P = P_m ((h - h_f)/(h_m - h_f))^1.5, h_f = 0.6 h_m): to 8 mN, back to 1.6 mN,
    on to 16 mN (300 nm) and back to zero."""
    K = 16.0 / 300.0 ** 2

    def record(self, path, tops):
        times, depths, loads, level, h_m, p_m = [], [], [], 0.0, 0.0, 0.0
        for k, target in enumerate(tops):
            load = np.linspace(level, target, 120, endpoint=False)
            for p in load:
                if p >= p_m:
                    p_m, h_m = p, np.sqrt(p / self.K)
                    depths.append(h_m)
                else:
                    depths.append(0.6 * h_m + 0.4 * h_m * (p / p_m) ** (1.0 / 1.5))
            loads.append(load)
            level = target
        load = np.concatenate(loads)
        times = np.arange(load.size) * 0.1
        lines = ["time_s,depth_nm,load_mN"] + [f"{t:.2f},{h:.4f},{p:.5f}"
                                                for t, h, p in zip(times, depths, load)]
        path.write_text("\n".join(lines) + "\n", encoding="utf-8")

    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="fit_cycles_"))
        self.addCleanup(shutil.rmtree, self.work)
        inpdat.write(fit_support.tiny_values(), self.work / "base_inp.dat")

    def fit_file(self):
        return fit_support.write_fit_file(
            self.work, {"material2.yield": (4000.0, 2000.0, 8000.0)}, curve_file="record.csv",
            curve={"depth": None, "load": None})

    def test_stage_schedule_and_residuals_on_every_branch(self):
        self.record(self.work / "record.csv", (8.0, 1.6, 16.0, 0.0))
        setup = read_fit_file(self.fit_file())
        names = [b.name for b in setup.curve.branches]
        self.assertEqual(names, ["loading 1", "unloading 1", "loading 2", "unloading 2"])
        first, back, second, _ = setup.curve.branches
        peak_1, unloaded_1 = first.depth.max(), back.depth.min()
        peak_2 = second.depth.max()
        # The bins' means lie within a bin of the ends of the branches (212 nm at 8 mN,
        # the elastic depth at 1.6 mN, 300 nm at 16 mN).
        self.assertAlmostEqual(peak_1 * 1000.0, np.sqrt(8.0 / self.K), delta=5.0)
        self.assertAlmostEqual(peak_2 * 1000.0, 300.0, delta=5.0)
        base = setup.base
        self.assertEqual(base["nLoad"], 4)
        # The unloading before the reload goes a tenth of its range further back.
        unloaded_1 -= 0.1 * (peak_1 - unloaded_1)
        expected = [peak_1, unloaded_1 - peak_1, peak_2 - unloaded_1, -peak_2]
        np.testing.assert_allclose([base[f"dLoad.{k}"] * 1000.0 for k in range(1, 5)],
                                   expected, rtol=1e-12)
        # kestriva's reload law takes the second loading to the record's deepest point.
        self.assertAlmostEqual(deepest_depth(base) * 1000.0, peak_2, places=9)
        # One real case on this schedule: a simulated value at every measured point.
        objective = Objective(setup, jobs=1, echo=quiet)
        self.addCleanup(objective.close)
        residuals = objective.run([(4000.0,)])[0]
        self.assertEqual(len(residuals), setup.curve.points)
        self.assertEqual(len(objective.simulated((4000.0,))), 4)
        self.assertTrue(np.all(np.abs(residuals) < PENALTY), residuals)

    def test_a_reload_short_of_the_earlier_depth_is_refused(self):
        # Loading to 16 mN, unloading to 1.6 mN, reloading to 8 mN only.
        self.record(self.work / "record.csv", (16.0, 1.6, 8.0, 0.0))
        with self.assertRaises(FitFileError) as caught:
            read_fit_file(self.fit_file())
        for words in ("fit.toml", "record.csv", "loading 2", "not deeper than the cycle before"):
            self.assertIn(words, str(caught.exception))


if __name__ == "__main__":
    unittest.main()
