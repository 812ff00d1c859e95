"""Hostile fit files: ties that pass the parser but have no finite real value, or that would
exhaust the parser's stack or memory, and items of the fit that cannot run.  At the start point
a tie without a value refuses the fit file naming the tie; elsewhere it makes a failed point
(a large residual) whose reason is in fit_log.txt.  An earlier fit directory is left as it
was (its log only grows)."""
import pathlib
import shutil
import tempfile
import unittest
from unittest import mock

import numpy as np

import fit_support
from post import inpdat
from study.fit import objective as fit_objective, ties
from study.fit.curve import PENALTY
from study.fit.fitfile import FitFileError, read_fit_file
from test_fit_input import POINTS, StandInRunner, stand_in_curve

SIG1 = {"material2.sig1": (4000.0, 2000.0, 8000.0)}
EARLIER = {"fit_log.txt": "an earlier fit\n", "fit_report.txt": "its report\n"}

# (case, [parameters] (ties as expressions), further tables, words of the message)
REFUSED = (
    ("a negative number to the power 0.5", dict(SIG1, **{"material2.sig2":
                                                          "(-material2.sig1)**0.5"}), {},
     ["at the start values (material2.sig1 = 4000)", "the tie 'material2.sig2' = "
      "'(-material2.sig1)**0.5'", "negative number raised to a fractional power"]),
    ("9**9**9**9", dict(SIG1, **{"material2.sig2": "9**9**9**9"}), {},
     ["the tie 'material2.sig2'", "the exponent 3.8742e+08 of a power lies beyond +-16"]),
    ("a value to the power of itself", dict(SIG1, **{"material2.sig2":
                                                     "material2.sig1**material2.sig1"}), {},
     ["the exponent 4000 of a power lies beyond +-16"]),
    ("a division by zero at the start", dict(SIG1, **{"material2.sig2":
                                                      "1/(material2.sig1 - 4000)"}), {},
     ["at the start values", "the tie 'material2.sig2'", "a division by zero"]),
    ("an overflow", dict(SIG1, **{"material2.sig2": "1e308 * material2.sig1"}), {},
     ["the tie 'material2.sig2'", "beyond the range of numbers"]),
    ("3000 chained additions", dict(SIG1, **{"material2.sig2": "1+" * 3000 + "1"}), {},
     ["'material2.sig2'", "6001 characters; an expression may have at most 500"]),
    ("a sum of 50000 terms", dict(SIG1, **{"material2.sig2": "+".join(["1"] * 50000)}), {},
     ["99999 characters"]),
    ("100000 unary minus signs", dict(SIG1, **{"material2.sig2": "-" * 100000 + "1"}), {},
     ["100001 characters"]),
    ("a short but deep expression", dict(SIG1, **{"material2.sig2": "1+" * 40 + "1"}), {},
     ["'material2.sig2'", "nested too deeply (at most 30 levels of operations)"]),
    ("no point of the global stage", SIG1, {"fit": {"global_points": 0}},
     ["[fit] global_points = 0: expected an integer of at least 1"]),
    ("10^12 depth bins", SIG1, {"curve": {"points": 10 ** 12}},
     ["[curve] points = 1000000000000: expected an integer from 2 to 10000"]),
    ("a fit directory that is a file", SIG1, {"top": {"out": "fit_out/fit_log.txt"}},
     ["out = ", "fit_log.txt' is a file"]),
)

# (case, parameters, a point where the tie has no value, words of its log line)
FAILED_POINTS = (
    ("a division by zero", dict(SIG1, **{"material2.sig2": "5000 + 1/(material2.sig1 - 4400)"}),
     4400.0, ["(material2.sig1 = 4400): failed: the tie 'material2.sig2' = "
              "'5000 + 1/(material2.sig1 - 4400)': a division by zero; counted with a large "
              "residual"]),
    ("a square root of a negative number",
     dict(SIG1, **{"material2.sig2": "5000 + (material2.sig1 - 3000)**0.5"}), 2500.0,
     ["(material2.sig1 = 2500): failed: the tie 'material2.sig2'", "no real value"]),
)


class FitTies(unittest.TestCase):
    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="fit_ties_"))
        self.addCleanup(shutil.rmtree, self.folder)
        inpdat.write(fit_support.tiny_values(), self.folder / "base_inp.dat")
        fit_support.write_curve(self.folder / "measured.csv", POINTS)
        (self.folder / "fit_out").mkdir()
        for name, text in EARLIER.items():
            (self.folder / "fit_out" / name).write_text(text)

    def earlier_files(self):
        return {p.name: p.read_text() for p in (self.folder / "fit_out").iterdir() if p.is_file()}

    def fit_file(self, parameters, tables):
        tables = dict(tables)
        top = tables.pop("top", {})
        path = fit_support.write_fit_file(self.folder, parameters, **tables)
        lines = path.read_text(encoding="utf-8").splitlines()
        for key, value in top.items():
            lines = [f'{key} = "{value}"' if line.startswith(f"{key} = ") else line
                     for line in lines]
        path.write_text("\n".join(lines) + "\n", encoding="utf-8")
        return path

    def test_refused_fit_files_name_the_tie_or_the_item(self):
        for case, parameters, tables, words in REFUSED:
            with self.subTest(case):
                path = self.fit_file(parameters, tables)
                with self.assertRaises(FitFileError) as caught:
                    read_fit_file(path)
                message = str(caught.exception)
                self.assertTrue(message.startswith(str(path)), message)
                for word in words:
                    self.assertIn(word, message)
                self.assertEqual(self.earlier_files(), EARLIER)

    def test_a_tie_without_a_value_at_a_point_is_a_failed_point_with_its_reason(self):
        for case, parameters, point, words in FAILED_POINTS:
            with self.subTest(case):
                setup = read_fit_file(self.fit_file(parameters, {}))
                runner = StandInRunner()
                with mock.patch("study.fit.objective.read_simulated", stand_in_curve):
                    objective = fit_objective.Objective(setup, runner=runner,
                                                        echo=lambda text: None)
                    try:
                        good, failed = objective.run([(4000.0,), (point,)])
                    finally:
                        objective.close()
                penalty = PENALTY * setup.curve.p_max / setup.noise_model.load
                np.testing.assert_allclose(failed, penalty)
                self.assertTrue(np.all(np.abs(good) < penalty))
                self.assertEqual(objective.failures, 1)
                # The point without a value ran no case.
                self.assertEqual([[c["material2.sig1"] for c in call] for call in runner.calls],
                                 [[4000.0]])
                log = (setup.out / fit_objective.LOG_FILE).read_text()
                self.assertTrue(log.startswith(EARLIER["fit_log.txt"]))
                for word in words:
                    self.assertIn(word, log)
                (setup.out / fit_objective.LOG_FILE).write_text(EARLIER["fit_log.txt"])
                self.assertEqual(self.earlier_files(), EARLIER)

    def test_bounds_of_a_tie(self):
        self.assertEqual(ties.evaluate(ties.parse("1+" * 30 + "1", []), {}), 31.0)
        self.assertEqual(ties.evaluate(ties.parse("2**16 / 2**-16", []), {}), 2.0 ** 32)
        with self.assertRaises(ties.TieError):
            ties.evaluate(ties.parse("2**16.5", []), {})


if __name__ == "__main__":
    unittest.main()
