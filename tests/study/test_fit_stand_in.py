"""Whole fits of instrument-like records against a closed-form stand-in of kestriva
(fit_stand_in): the record's own load program, the depth zero recovered without a case of its
own, errors that cover the truth, the posterior against the covariance, a curve that cannot
tell two coatings apart reported as such, and the warnings of a search stopped at its limit
and of the specified formulation."""
import json
import pathlib
import shutil
import tempfile
import unittest


import fit_stand_in as stand_in
from study.fit import report
from study.fit import run as fit_run
from study.fit.fitfile import read_fit_file

BASE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "fit" / "inp.dat"
TRUE = (4200.0, 15000.0, 6.0)


def quiet(text):
    pass


class StandInFit(unittest.TestCase):
    def setUp(self):
        self.work = pathlib.Path(tempfile.mkdtemp(prefix="fit_stand_in_"))
        self.addCleanup(shutil.rmtree, self.work)
        shutil.copy(BASE, self.work / "inp.dat")

    def fit(self, record_options=None, fit_table="posterior = false", top="", runner=None,
            drift='drift = "measure"'):
        stand_in.write_record(self.work / "record.txt", **(record_options or {}))
        (self.work / "fit.toml").write_text(f'''{top}
base = "inp.dat"
out = "out"
[curve]
file = "record.txt"
{drift}
zero = "fit"
points = 30
noise = "1%"
[parameters]
"material2.yield" = {{ start = 3200.0, min = 2000.0, max = 8000.0 }}
"material2.Et" = {{ start = 11000.0, min = 2000.0, max = 40000.0 }}
[fit]
{fit_table}
''')
        setup = read_fit_file(self.work / "fit.toml")
        result, objective = fit_run.fit(setup, runner=runner or stand_in.StandInRunner(),
                                        echo=quiet)
        self.addCleanup(objective.close)
        return setup, result, objective

    def test_a_load_controlled_record_gives_the_values_and_the_depth_zero(self):
        # The record: a hold at the top with creep, a drift hold, 1 % load noise and 0.3 nm depth
        # noise, an offset of 6 nm; starts 24 and 27 % below the truth.
        runner = stand_in.StandInRunner()
        setup, result, objective = self.fit(runner=runner)
        for value, error, true in zip(result.best, result.stderr, TRUE):
            self.assertLess(abs(value - true), 3.0 * error)
        self.assertLess(abs(result.best[2] - TRUE[2]), 1.0)
        self.assertLess(result.redchi, 2.0)
        self.assertTrue(result.message.startswith("converged"))
        # Every case ran the record's program: a loading to the held load and an unloading to
        # lift-off; offsets never ran a case of their own (one case per material pair).
        stages = pathlib.Path(runner.options[0]["stages"]).read_text().splitlines()[1:]
        self.assertRegex(stages[0], r"^load 2\.99\d* mN 16$")
        self.assertEqual(stages[1], "unload liftoff 12")
        own = [call for call, options in zip(runner.calls, runner.options)
               if options["stages"] == runner.options[0]["stages"]]
        materials = {(c["material2.yield"], c["material2.Et"]) for call in own for c in call}
        self.assertEqual(len(materials), sum(len(call) for call in own))
        # The drift rate and the peak load held in the fit add to the errors.
        self.assertEqual(set(result.held), {"drift rate", "peak load", "creep of the holds"})
        self.assertLessEqual(len(objective.memo), setup.max_cases + 8)

    def test_the_posterior_of_a_determined_value_matches_its_covariance_error(self):
        setup, result, objective = self.fit(fit_table="posterior = true")
        checks = result.checks
        self.assertEqual(checks.problem, "")
        self.assertTrue(checks.quality.adequate)
        for ratio in checks.posterior.ratio:
            self.assertGreater(ratio, 0.7)
            self.assertLess(ratio, 1.3)
        self.assertEqual(checks.found.alternatives, [])
        report.write_results(setup, result, objective, 1.0)
        data = json.loads((setup.out / report.RESULT_JSON).read_text())
        self.assertIn("posterior", data["checks"])
        self.assertTrue((setup.out / "fit_posterior.png").is_file())

    def test_two_coatings_with_one_curve_are_reported_as_such(self):
        # A law that gives a yield stress of 4200 MPa and its mirror image, 5800 MPa, the same
        # curve: the fit finds one, the search the other, and a real run confirms it.
        values = dict(stand_in.TRUE, mirror=True)
        setup, result, objective = self.fit(record_options={"values": values},
                                            fit_table="posterior = true\nglobal_points = 10",
                                            runner=stand_in.StandInRunner(mirror=True))
        found = result.checks.found
        confirmed = [a for a in found.alternatives if a.confirmed]
        self.assertEqual(len(confirmed), 1)
        other = {round(result.best[0], -1), round(float(confirmed[0].point[0]), -1)}
        self.assertTrue(any(abs(v - 4200.0) < 60.0 for v in other))
        self.assertTrue(any(abs(v - 5800.0) < 60.0 for v in other))
        self.assertIn("not unique", " ".join(result.warnings))
        self.assertTrue((setup.out / "fit_alternatives.png").is_file())

    def test_a_search_stopped_at_its_iteration_limit_and_the_specified_formulation(self):
        setup, result, objective = self.fit(fit_table="posterior = false\nmax_evaluations = 1",
                                            top='formulation = "specified"')
        text = " ".join(result.warnings)
        self.assertIn("iteration limit (1) reached", text)
        self.assertIn("not a converged minimum", text)
        self.assertIn("not those of a solid of revolution", text)
        self.assertFalse(result.message.startswith("converged"))


if __name__ == "__main__":
    unittest.main()
