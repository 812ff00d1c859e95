"""How sure and how unique a fitted answer is, on synthetic residual functions (no finite-element
runs): the surrogate of the residual vector, the posterior sampled on it against the closed
form of a linear-Gaussian problem, walkers at a bound, and two material values whose curves
agree within the noise."""
import json
import pathlib
import tempfile
import unittest

import numpy as np
from scipy.optimize import least_squares, lsq_linear
from scipy.stats import qmc

from study.fit import alternatives, posterior
from study.fit.surrogate import Surrogate, design_around

NAMES = ["material2.sig1", "material2.hardening"]
UNITS = ["MPa", "MPa"]


class Linear:
    """r(x) = A x - b with unit noise: the least-squares answer, its covariance (A^T A)^-1
    and the exact posterior (a Gaussian with that covariance) are closed forms."""

    def __init__(self, seed, truth=(1.0, 2.0), count=30):
        rng = np.random.default_rng(seed)
        self.A = rng.normal(size=(count, len(truth)))
        self.A[:, 1:] += 0.6 * self.A[:, :1]     # correlated values, as yield and hardening
        self.truth = np.array(truth)
        self.b = self.A @ self.truth + rng.normal(size=count)
        self.best = np.linalg.lstsq(self.A, self.b, rcond=None)[0]
        self.cov = np.linalg.inv(self.A.T @ self.A)

    def predict(self, x):
        return np.atleast_2d(x) @ self.A.T - self.b

    def chi2(self, x):
        return np.sum(self.predict(x) ** 2, axis=1)


def curved(x):
    """Residuals of a load-depth curve that depends on its values nonlinearly (a power law of
    depth whose exponent is the second value), measured at the curve of (2, 1.5)."""
    x = np.atleast_2d(x)
    h = np.linspace(0.1, 1.0, 25)
    load = lambda a, n: a * h[None, :] ** n
    return (load(x[:, :1], x[:, 1:]) - load(2.0, 1.5)) / 0.01


def training(model, best, cov, bounds, spread=8, around=8):
    """Points over the box (as a global stage leaves them) and around the answer."""
    low, high = np.array(bounds).T
    points = np.vstack([qmc.scale(qmc.LatinHypercube(d=2, seed=0).random(spread), low, high),
                        design_around(best, cov, bounds, around)])
    return points, model(points)


def jacobian_covariance(model, best):
    fit = least_squares(lambda x: model(x)[0], best)
    return fit.x, np.linalg.inv(fit.jac.T @ fit.jac)


class SurrogateAccuracy(unittest.TestCase):
    def test_chi_square_near_the_answer(self):
        linear = Linear(seed=1)
        best_curved, cov_curved = jacobian_covariance(curved, [1.9, 1.4])
        cases = [("linear", linear.predict, linear.best, linear.cov, [(-3.0, 5.0), (-2.0, 6.0)]),
                 ("power law", curved, best_curved, cov_curved, [(1.0, 3.0), (1.0, 2.0)])]
        for name, model, best, cov, bounds in cases:
            with self.subTest(name):
                points, residuals = training(model, best, cov, bounds)
                surrogate = Surrogate.fit(points, residuals, bounds)
                # Points within 1.5 standard errors of the answer, none of them a training point.
                rng = np.random.default_rng(7)
                near = best + 1.5 * rng.uniform(-1, 1, (20, 2)) * np.sqrt(np.diag(cov))
                exact = np.sum(model(near) ** 2, axis=1)
                self.assertLess(np.max(np.abs(surrogate.chi2(near) - exact)), 0.5)
                quality = surrogate.quality()
                self.assertTrue(quality.adequate, quality.text())
                self.assertGreaterEqual(quality.count, 5)

    def test_a_coarse_surrogate_says_so(self):
        # Residuals that wave twice across the width of the training points' spacing.
        def wavy(x):
            x = np.atleast_2d(x)
            return 3.0 * np.sin(12.0 * x[:, :1] + 9.0 * x[:, 1:] + np.arange(10.0))

        bounds = [(0.0, 1.0), (0.0, 1.0)]
        points = qmc.LatinHypercube(d=2, seed=0).random(12)
        quality = Surrogate.fit(points, wavy(points), bounds).quality()
        self.assertFalse(quality.adequate)
        self.assertIn("rms error of chi-square", quality.text())

    def test_design_points_lie_on_the_principal_axes_within_the_bounds(self):
        cov = np.array([[4.0, 0.0], [0.0, 1.0]])
        points = design_around([0.0, 9.0], cov, [(-10.0, 10.0), (0.0, 10.0)], 6)
        # +-2 errors along the wide axis first, then along the other, clipped at 10; then +-1
        # along the wide axis.
        expected = {(4.0, 9.0), (-4.0, 9.0), (0.0, 10.0), (0.0, 7.0), (2.0, 9.0), (-2.0, 9.0)}
        self.assertEqual({tuple(np.round(p, 12) + 0.0) for p in points}, expected)

    def test_bad_training_sets_are_named(self):
        cases = [(np.zeros((3, 2)), np.zeros((3, 4)), "too few"),
                 (np.zeros((6, 2)), np.zeros((5, 4)), "6 points but 5"),
                 (np.zeros((6, 2)), np.full((6, 4), np.nan), "failed run")]
        for points, residuals, words in cases:
            with self.subTest(words):
                with self.assertRaisesRegex(ValueError, words):
                    Surrogate.fit(points, residuals, [(0.0, 1.0), (0.0, 1.0)])


class LinearGaussianPosterior(unittest.TestCase):
    def test_sd_agrees_with_the_covariance_on_the_surrogate(self):
        linear = Linear(seed=1)
        bounds = [(-3.0, 5.0), (-2.0, 6.0)]
        surrogate = Surrogate.fit(*training(linear.predict, linear.best, linear.cov, bounds),
                                  bounds)
        result = posterior.sample(surrogate, linear.best, linear.cov, bounds, walkers=16,
                                  steps=1500, seed=2)
        for j in range(2):
            self.assertLess(abs(result.ratio[j] - 1.0), 0.3)
            # The median of a Gaussian posterior is the least-squares answer.
            self.assertLess(abs(result.median[j] - linear.best[j]),
                            0.3 * np.sqrt(linear.cov[j, j]))
            low, high = result.interval95[j]
            self.assertLess(low, result.interval68[j][0])
            self.assertGreater(high, result.interval68[j][1])
        self.assertTrue(result.reliable)
        self.assertTrue(np.all(result.samples >= np.array(bounds)[:, 0]))

    def test_the_68_percent_interval_covers_the_truth_in_about_68_percent(self):
        covered = []
        for seed in range(20):
            linear = Linear(seed=100 + seed)
            result = posterior.sample(linear, linear.best, linear.cov,
                                      [(-20.0, 20.0), (-20.0, 20.0)], walkers=12, steps=500,
                                      seed=seed)
            covered += [low <= t <= high for (low, high), t in
                        zip(result.interval68, linear.truth)]
        # 40 intervals: 27 covered on average, a binomial sd of 3.
        self.assertGreaterEqual(sum(covered), 19)
        self.assertLessEqual(sum(covered), 35)

    def test_report_and_json(self):
        linear = Linear(seed=1)
        result = posterior.sample(linear, linear.best, linear.cov, [(-9.0, 9.0)] * 2,
                                  walkers=8, steps=60, seed=0)
        errors = np.sqrt(np.diag(linear.cov))
        lines = posterior.report_lines(NAMES, UNITS, result, errors)
        self.assertIn("8 walkers x 60 steps", lines[0])
        self.assertIn("rough", lines[1])                  # 60 steps: far too short
        self.assertFalse(result.reliable)
        self.assertEqual(sum(NAMES[0] in line for line in lines), 1)
        record = json.loads(json.dumps(posterior.as_json(NAMES, UNITS, result, errors)))
        self.assertEqual(record["samples"], len(result.samples))
        self.assertAlmostEqual(record["values"][NAMES[1]]["covariance_error"], errors[1])

    def test_corner_plot(self):
        linear = Linear(seed=1)
        samples = np.random.default_rng(0).multivariate_normal(linear.best, linear.cov, 500)
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "posterior.png"
            posterior.plot_corner(path, NAMES, UNITS, samples, linear.best, linear.truth)
            self.assertEqual(path.read_bytes()[:4], b"\x89PNG")


class AtABound(unittest.TestCase):
    def test_walkers_never_leave_the_box(self):
        # The truth lies below the lower bound of the first value: the answer sits on it.
        linear = Linear(seed=3, truth=(-1.0, 2.0))
        bounds = [(0.0, 5.0), (-2.0, 6.0)]
        best = lsq_linear(linear.A, linear.b, bounds=tuple(np.array(bounds).T)).x
        self.assertAlmostEqual(best[0], 0.0, places=12)
        low, high = np.array(bounds).T
        start = posterior.start_ball(best, linear.cov, bounds, 16, np.random.default_rng(0))
        self.assertTrue(np.all((start >= low) & (start <= high)))
        self.assertEqual(len(np.unique(start[:, 0])), 16)   # mirrored, not piled on the bound
        # A value the curve hardly determines: an error a hundred times the box.
        wide = posterior.start_ball(best, np.diag([500.0 ** 2, 1.0]), bounds, 16,
                                    np.random.default_rng(0))
        self.assertTrue(np.all((wide >= low) & (wide <= high)))
        self.assertEqual(len(np.unique(wide[:, 0])), 16)
        self.assertLess(np.max(wide[:, 0]), 0.1 * 5.0)
        result = posterior.sample(linear, best, linear.cov, bounds, walkers=16, steps=400,
                                  seed=1)
        self.assertTrue(np.all((result.samples >= low) & (result.samples <= high)))
        # The bound cuts the posterior: its lower 95 % end is at the bound.
        self.assertLess(result.interval95[0][0], 0.05 * np.sqrt(linear.cov[0, 0]))


class TwoCoatingsOneCurve(unittest.TestCase):
    """Residuals that depend on the first value through (x1 - 3)(x1 - 7): two minima of equal
    chi-square, one curve for two coatings."""

    def setUp(self):
        rng = np.random.default_rng(3)
        self.u, self.v = rng.normal(size=20), rng.normal(size=20)
        self.noise = 0.3 * rng.normal(size=20)
        self.bounds = [(0.0, 10.0), (0.0, 10.0)]
        self.best, self.cov = jacobian_covariance(self.model, [2.5, 4.0])
        points, residuals = training(self.model, self.best, self.cov, self.bounds, spread=24)
        self.surrogate = Surrogate.fit(points, residuals, self.bounds)

    def model(self, x):
        x = np.atleast_2d(x)
        return (x[:, :1] - 3.0) * (x[:, :1] - 7.0) / 4.0 * self.u \
            + (x[:, 1:] - 5.0) * self.v + self.noise

    def test_the_other_minimum_is_found_confirmed_and_separated(self):
        found = alternatives.search(self.surrogate, self.best, self.cov, self.bounds, starts=12,
                                    seed=1)
        self.assertEqual(len(found.alternatives), 1)
        other = found.alternatives[0]
        self.assertEqual(other.kind, alternatives.DISTINCT)
        np.testing.assert_allclose(other.point, [7.0 - (self.best[0] - 3.0), self.best[1]],
                                   atol=0.05)
        self.assertEqual(other.value, 0)
        self.assertLess(abs(other.delta_chi2), 0.1)
        answer_chi2 = float(np.sum(self.model(self.best) ** 2))
        confirmed = alternatives.confirm(found.alternatives, lambda points:
                                         self.model(np.array(points)), answer_chi2,
                                         found.threshold)
        self.assertTrue(confirmed[0].confirmed)
        failed = alternatives.confirm(found.alternatives, lambda points:
                                      [np.full(20, np.nan)], answer_chi2, found.threshold)
        self.assertFalse(failed[0].confirmed)
        # A deeper load sees the first value itself; a second cone angle only its product
        # (x1 - 3)(x1 - 7), the same for both.
        experiments = {"second cone angle": lambda x: 1.5 * self.model(x)[0],
                       "deeper load": lambda x: np.array([4.0 * x[0] + x[1], 8.0 * x[0]])}
        separations = alternatives.separation(self.best, confirmed, experiments,
                                              found.threshold)
        self.assertEqual(separations[0].best, "deeper load")
        self.assertTrue(separations[0].separates)
        alone = alternatives.separation(self.best, confirmed,
                                        {"second cone angle": experiments["second cone angle"]},
                                        found.threshold)
        self.assertFalse(alone[0].separates)
        self.assertIn("no experiment offered", alternatives.separation_text(alone[0]))
        found.alternatives = confirmed
        lines = alternatives.report_lines(NAMES, UNITS, found, separations)
        self.assertIn("1 found", lines[0])
        self.assertIn("confirmed", lines[1])
        self.assertIn("told apart best by deeper load", lines[2])
        record = json.loads(json.dumps(alternatives.as_json(NAMES, UNITS, found, separations)))
        self.assertEqual(record["alternatives"][0]["separation"]["best"], "deeper load")

    def test_a_single_minimum_has_no_alternative(self):
        # Quadratic objectives: the level of chi-square for 4 values lies beyond 3 errors
        # (sqrt(9.49)), and is still no valley.
        for truth in [(1.0, 2.0), (1.0, 2.0, 3.0, 4.0)]:
            with self.subTest(values=len(truth)):
                linear = Linear(seed=1, truth=truth)
                bounds = [(t - 6.0, t + 6.0) for t in truth]
                found = alternatives.search(linear, linear.best, linear.cov, bounds, starts=6)
                self.assertEqual(found.alternatives, [])
                lines = alternatives.report_lines(NAMES, UNITS, found)
                self.assertEqual(len(lines), 1)
                self.assertIn("none found by the search from 6 starts", lines[0])

    def test_a_long_valley_gives_its_far_end(self):
        # Chi-square depends on x1 + x2 only, and a little on x1 - x2: a long, nearly flat
        # valley whose quadratic errors are far shorter than the valley.
        def valley(x):
            x = np.atleast_2d(x)
            return np.hstack([(x[:, :1] + x[:, 1:] - 4.0) / 0.1,
                              0.02 * (x[:, :1] - x[:, 1:]) ** 3])

        class Exact:
            predict = staticmethod(valley)
            chi2 = staticmethod(lambda x: np.sum(valley(x) ** 2, axis=1))

        best = np.array([2.0, 2.0])
        cov = np.diag([0.05 ** 2, 0.05 ** 2])
        found = alternatives.search(Exact, best, cov, [(0.0, 4.0), (0.0, 4.0)], starts=8)
        # Both ends, one on each side of the answer, in the valley x1 + x2 = 4 +- 0.25 (the
        # level's width), where the bounds stop them.
        self.assertEqual(len(found.alternatives), 2)
        for end in found.alternatives:
            self.assertEqual(end.kind, alternatives.VALLEY)
            self.assertAlmostEqual(end.point.sum(), 4.0, delta=0.25)
            self.assertAlmostEqual(np.max(np.abs(end.point - best)), 2.0, places=6)
            self.assertGreater(end.errors_away, 10.0)
            self.assertLessEqual(end.delta_chi2, found.threshold + 1e-6)
        ends = [a.point for a in found.alternatives]
        self.assertLess(np.dot(ends[0] - best, ends[1] - best), 0.0)

    def test_overlay_plot(self):
        depth = np.linspace(10.0, 300.0, 20)
        load = 1e-4 * depth ** 2
        with tempfile.TemporaryDirectory() as folder:
            path = pathlib.Path(folder) / "alternatives.png"
            alternatives.plot_alternatives(path, (depth, load), (depth, load + 0.01),
                                           [("alternative 1", depth, load - 0.01)], sigma=0.05)
            self.assertEqual(path.read_bytes()[:4], b"\x89PNG")


if __name__ == "__main__":
    unittest.main()
