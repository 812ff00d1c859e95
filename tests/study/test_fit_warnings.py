"""The warnings of the fit on hand-made cases: a value at a bound, an undetermined value, a
reduced chi-square above 2 whatever the runs test says, a search stopped at its limit, two
answers as good as each other or an answer that depends on the start, an evaluated point better
than the best, and the formulation that is no solid of revolution."""
import pathlib
import unittest

import numpy as np

from study.fit import warnings
from study.fit.fitfile import FitSetup, Parameter
from study.fit.local_stage import LocalEnd


def setup(unloading=True):
    parameters = [Parameter("material2.sig1", 3000.0, 2000.0, 8000.0),
                  Parameter("material2.sig2", 4000.0, 2500.0, 10000.0)]
    curve = type("Curve", (), {"has_unloading": lambda self: unloading, "h_max": 0.3})()
    return FitSetup(path=pathlib.Path("fit.toml"), base_path=pathlib.Path("inp.dat"), base={},
                    out=pathlib.Path("out"), program=None, curve=curve, parameters=parameters,
                    weights=(1.0, 1.0), step=0.03, max_evaluations=6, map_points=5)


def end(point, start=None, stopped=False):
    return LocalEnd(start or point, point, 0.0, np.zeros(3), np.zeros((3, 2)), 1,
                    "stopped: iteration limit (8) reached" if stopped else "converged",
                    stopped)


class Warnings(unittest.TestCase):
    def test_bounds(self):
        cases = [((2000.0, 5000.0), ["material2.sig1", "lower bound 2000"]),
                 ((2019.0, 5000.0), ["lower bound 2000"]),
                 ((4000.0, 9950.0), ["material2.sig2", "upper bound 10000"]),
                 ((2030.0, 9800.0), None)]
        for point, words in cases:
            with self.subTest(point=point):
                texts = warnings.at_bounds(setup(), point)
                if words is None:
                    self.assertEqual(texts, [])
                else:
                    self.assertEqual(len(texts), 1)
                    for word in words:
                        self.assertIn(word, texts[0])

    def test_undetermined_names_the_part_of_the_curve_that_would_tell(self):
        texts = warnings.undetermined(setup(), (4000.0, 5000.0), [100.0, 600.0])
        self.assertEqual(len(texts), 1)
        self.assertIn("material2.sig2", texts[0])
        self.assertIn("deeper loading", texts[0])
        texts = warnings.undetermined(setup(unloading=False), (4000.0, 5000.0), [None, 10.0])
        self.assertIn("unloading branch", texts[0])

    def test_runs_of_one_sign(self):
        alternating = np.array([1.0, -1.0] * 10)
        blocks = np.array([1.0] * 10 + [-1.0] * 10)
        self.assertGreater(warnings.runs_z(alternating), 2.0)
        # 20 residuals in two runs of 10: mean 11 runs, variance 10 * 9 / 19, by hand.
        self.assertAlmostEqual(warnings.runs_z(blocks), -9.0 / np.sqrt(90.0 / 19.0), places=12)

    def test_a_reduced_chi_square_above_two_is_never_silent(self):
        blocks = np.array([1.0] * 10 + [-1.0] * 10)
        alternating = np.array([1.0, -1.0] * 10)
        cases = [(5.0, blocks, "does not describe the curve"),
                 (5.0, alternating, "the noise may be larger"),
                 (2.01, alternating, "above 2"),
                 (1.99, blocks, None), (1.2, alternating, None)]
        for redchi, r, words in cases:
            with self.subTest(redchi=redchi, r=r[:2]):
                texts = warnings.systematic(redchi, r)
                if words is None:
                    self.assertEqual(texts, [])
                else:
                    self.assertEqual(len(texts), 1)
                    self.assertIn(words, texts[0])

    def test_a_search_stopped_at_its_limit_says_so(self):
        names = ["material2.sig1", "material2.sig2"]
        texts = warnings.stopped(names, [end((4000.0, 5000.0)),
                                         end((4100.0, 5000.0), (3000.0, 4000.0), True)])
        self.assertEqual(len(texts), 1)
        for words in ("iteration limit", "material2.sig1 = 3000", "not a converged minimum"):
            self.assertIn(words, texts[0])

    def test_other_ends_apart_from_the_best(self):
        ends = [end((4000.0, 5000.0)), end((4600.0, 5050.0), (3000.0, 4000.0)),
                end((5000.0, 9000.0), (7000.0, 9000.0))]
        cases = [([10.0, 10.5, 30.0], [100.0, 400.0], ["not unique", "depends on the start"]),
                 ([10.0, 30.0, 10.2], [100.0, 400.0], ["depends on the start", "not unique"]),
                 # Apart by less than twice the errors: one answer.
                 ([10.0, 10.5, 30.0], [600.0, 4000.0], [])]
        for chis, errors, expected in cases:
            with self.subTest(chis=chis, errors=errors):
                texts = warnings.start_dependent(setup(), ends, chis, errors, 1.0)
                self.assertEqual(len(texts), len(expected))
                for text, words in zip(texts, expected):
                    self.assertIn(words, text)

    def test_an_evaluated_point_better_than_the_best(self):
        names = ["a", "b"]
        evaluated = {(4000.0, 5000.0): 20.0, (4100.0, 5000.0): 19.5}
        self.assertFalse(warnings.beaten(names, 20.0, evaluated))
        evaluated[(4200.0, 5100.0)] = 15.0
        texts = warnings.beaten(names, 20.0, evaluated)
        self.assertEqual(len(texts), 1)
        self.assertIn("a = 4200, b = 5100", texts[0])

    def test_the_specified_formulation_is_flagged(self):
        fit = setup()
        self.assertIn("solid of revolution", warnings.formulation(fit)[0])
        fit.options["formulation"] = "axisymmetric"
        self.assertEqual(warnings.formulation(fit), [])


if __name__ == "__main__":
    unittest.main()
