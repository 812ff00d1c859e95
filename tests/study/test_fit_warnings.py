"""The warnings of the fit on hand-made cases: a value at a bound, an undetermined value, a
curve the model does not describe (runs test), two answers as good as each other, and a map
point better than the best."""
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


def end(point):
    return LocalEnd(point, point, 0.0, np.zeros(3), np.zeros((3, 2)), 1, "")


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
        self.assertTrue(warnings.systematic(5.0, blocks))
        self.assertFalse(warnings.systematic(1.2, blocks))
        self.assertFalse(warnings.systematic(5.0, alternating))

    def test_two_answers_as_good_as_each_other(self):
        ends = [end((4000.0, 5000.0)), end((4600.0, 5050.0)), end((5000.0, 9000.0))]
        texts = warnings.not_unique(setup(), ends, [10.0, 10.5, 30.0], [100.0, 400.0], 1.0)
        self.assertEqual(len(texts), 1)
        for words in ("not unique", "material2.sig1 = 4000", "material2.sig1 = 4600"):
            self.assertIn(words, texts[0])
        # Apart by less than twice the errors: one answer.
        self.assertFalse(warnings.not_unique(setup(), ends, [10.0, 10.5, 30.0],
                                             [400.0, 400.0], 1.0))

    def test_map_point_better_than_the_best_beyond_the_noise(self):
        points = [[4000.0, 5000.0], [4100.0, 5000.0]]
        self.assertFalse(warnings.better_map_point(1.0, [1.0, 0.9], points, ["a", "b"], 0.2,
                                                   1.0))
        texts = warnings.better_map_point(1.0, [1.0, 0.7], points, ["a", "b"], 0.2, 1.0)
        self.assertIn("a = 4100", texts[0])


if __name__ == "__main__":
    unittest.main()
