"""The fit of instrument-like records against real kestriva runs on a tiny specimen: a
load-controlled record with a depth offset and a thermal drift whose material value and offset
the fit recovers (without a case per offset), and the load program of a record of two
load-unload cycles run by kestriva."""
import pathlib
import shutil
import tempfile
import unittest

import numpy as np

import fit_support
from post import inpdat, material_terms
from study.fit import run as fit_run
from study.fit.curve import PENALTY
from study.fit.fitfile import H0, read_fit_file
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
        # The record was made on another program (24 + 16 steps to a depth) than the fit runs
        # (16 + 12 to the held load).
        self.assertLess(abs(yield_stress / TRUE["material2.yield"] - 1.0), 0.03, result.best)
        self.assertLess(abs(yield_stress - TRUE["material2.yield"]), 3.0 * error_yield)
        self.assertLess(abs(h0 - OFFSET), 2.0, (result.best, result.stderr))
        self.assertLess(abs(h0 - OFFSET), 3.0 * error_h0, result.stderr)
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

    def test_load_program_and_residuals_on_every_branch(self):
        self.record(self.work / "record.csv", (8.0, 1.6, 16.0, 0.0))
        setup = read_fit_file(self.fit_file())
        names = [b.name for b in setup.curve.branches]
        self.assertEqual(names, ["loading 1", "unloading 1", "loading 2", "unloading 2"])
        # A loading to the top of each cycle, the first unloading to its lowest load, the last
        # to lift-off.
        lines = [stage.line() for stage in setup.stages]
        self.assertEqual([line.split()[0] for line in lines],
                         ["load", "unload", "load", "unload"])
        tops = [stage.target for stage in setup.stages]
        # The largest bin load of a branch without a hold: within a bin of the top.
        self.assertAlmostEqual(tops[0], 8.0, delta=0.2)
        self.assertAlmostEqual(tops[1], 1.6, delta=0.1)
        self.assertAlmostEqual(tops[2], 16.0, delta=0.4)
        self.assertEqual(lines[3], "unload liftoff 12")
        # One real case on this program: kestriva reloads past the first cycle's load, and
        # every measured bin has its simulated value.
        objective = Objective(setup, jobs=1, echo=quiet)
        self.addCleanup(objective.close)
        residuals = objective.run([(4000.0,)])[0]
        self.assertEqual(len(residuals), setup.curve.points)
        simulated = objective.simulated((4000.0,))
        self.assertEqual([b.kind for b in simulated],
                         ["loading", "unloading", "loading", "unloading"])
        self.assertAlmostEqual(float(simulated[2].load[-1]), tops[2], delta=0.01 * tops[2])
        penalty = PENALTY * setup.curve.p_max / setup.noise_model.load
        self.assertTrue(np.all(np.abs(residuals) < 0.1 * penalty), residuals)


if __name__ == "__main__":
    unittest.main()
