"""The Oliver-Pharr fit recovers a known unloading law, and refuses branches it cannot fit; its
standard errors of H and E_r match the scatter of repeated fits to noisy branches."""
import math
import unittest

import numpy as np

from post.fixed_fields import format_e, parse_real
from post.oliver_pharr import FitError, analyse_unloading, fit_power_law


def logged(values):
    """Values as they come back from a log line (E13.6: six significant digits)."""
    return np.array([parse_real(format_e(v, 13, 6)) for v in values])


def expected(b, m, h_f, h_max, alpha_deg):
    p_max = b * (h_max - h_f) ** m
    s = b * m * (h_max - h_f) ** (m - 1.0)
    h_c = h_max - 0.72 * p_max / s
    area = math.pi * h_c ** 2 * math.tan(math.radians(alpha_deg)) ** 2
    return dict(p_max=p_max, S=s, h_c=h_c, A=area, H=p_max / area,
                E_r=math.sqrt(math.pi) * s / (2.0 * math.sqrt(area)))


class RecoversKnownLaw(unittest.TestCase):
    # (B mN/um^m, m, h_f um, h_max um, depth step um, alpha deg)
    LAWS = [(2.5, 1.4, 0.6, 1.5, 0.05, 70.3),
            (40.0, 1.25, 3.1, 4.0, 0.02, 65.0),
            (0.8, 2.0, 0.25, 1.0, 0.04, 70.3),
            (12.0, 1.6, 1.9, 2.5, 0.03, 60.0)]

    def branch(self, b, m, h_f, h_max, step):
        """Unloading in equal depth steps from h_max until contact is lost, like a run."""
        h = h_max - step * np.arange(1, int((h_max - h_f) / step) + 1)
        h = h[h > h_f]
        return h, b * (h - h_f) ** m

    def test_exact_branch(self):
        for b, m, h_f, h_max, step, alpha in self.LAWS:
            with self.subTest(B=b, m=m):
                h, p = self.branch(b, m, h_f, h_max, step)
                want = expected(b, m, h_f, h_max, alpha)
                got = analyse_unloading(h, p, h_max, want["p_max"], math.radians(alpha))
                for name, value in ((b, got.law.B), (m, got.law.m), (h_f, got.law.h_f)):
                    self.assertAlmostEqual(value / name, 1.0, delta=1e-9)
                for key in ("S", "h_c", "A", "H", "E_r"):
                    self.assertAlmostEqual(getattr(got, key) / want[key], 1.0, delta=1e-9)

    def test_branch_read_back_from_a_log(self):
        for b, m, h_f, h_max, step, alpha in self.LAWS:
            with self.subTest(B=b, m=m):
                h, p = self.branch(b, m, h_f, h_max, step)
                want = expected(b, m, h_f, h_max, alpha)
                got = analyse_unloading(logged(h), logged(p), h_max, want["p_max"],
                                        math.radians(alpha))
                # Six significant digits in the log leave relative errors of some 1e-5.
                self.assertAlmostEqual(got.law.B / b, 1.0, delta=1e-3)
                self.assertAlmostEqual(got.law.m / m, 1.0, delta=1e-4)
                self.assertAlmostEqual(got.law.h_f / h_f, 1.0, delta=1e-4)
                for key in ("S", "h_c", "H", "E_r"):
                    self.assertAlmostEqual(getattr(got, key) / want[key], 1.0, delta=1e-4)

    def test_fit_window_is_20_to_98_percent_of_the_maximum_load(self):
        # Points outside the window follow another law; the fit must not see them.
        b, m, h_f, h_max = 2.0, 1.5, 1.0, 2.0
        h = np.linspace(1.98, 1.02, 49)
        p = b * (h - h_f) ** m
        p_max = b * (h_max - h_f) ** m
        outside = (p > 0.98 * p_max) | (p < 0.2 * p_max)
        self.assertTrue(outside.any())
        p[outside] *= 0.5
        got = analyse_unloading(h, p, h_max, p_max, math.radians(70.3))
        self.assertEqual(got.n_points, int((~outside).sum()))
        self.assertAlmostEqual(got.law.m, m, delta=1e-9)


class StandardErrors(unittest.TestCase):
    B, M, H_F, H_MAX, ALPHA = 2.5, 1.4, 0.6, 1.5, math.radians(70.3)

    def branch(self):
        h = self.H_MAX - 0.05 * np.arange(1, 18)
        h = h[h > self.H_F]
        return h, self.B * (h - self.H_F) ** self.M, self.B * (self.H_MAX - self.H_F) ** self.M

    def test_exact_branch_has_no_error(self):
        h, p, p_max = self.branch()
        got = analyse_unloading(h, p, self.H_MAX, p_max, self.ALPHA)
        self.assertLess(got.H_se, 1e-9 * got.H)
        self.assertLess(got.E_r_se, 1e-9 * got.E_r)

    def test_three_points_leave_the_errors_unknown(self):
        h = np.array([1.9, 1.6, 1.4])
        got = analyse_unloading(h, 3.0 * (h - 0.9) ** 1.7, 1.92, 3.0 * 1.02 ** 1.7, self.ALPHA)
        self.assertEqual(got.n_points, 3)
        self.assertEqual((got.H_se, got.E_r_se), (math.inf, math.inf))

    def test_errors_match_the_scatter_of_repeated_noisy_fits(self):
        # Independent truth: the spread of H and E_r over many branches with the same noise.
        h, p, p_max = self.branch()
        rng = np.random.default_rng(5)
        fits = [analyse_unloading(h, p + rng.normal(0.0, 0.01, h.size), self.H_MAX, p_max,
                                  self.ALPHA) for _ in range(100)]
        for name in ("H", "E_r"):
            with self.subTest(value=name):
                spread = np.std([getattr(f, name) for f in fits], ddof=1)
                reported = np.median([getattr(f, name + "_se") for f in fits])
                self.assertGreater(reported / spread, 0.7)
                self.assertLess(reported / spread, 1.4)


class RefusesShortBranches(unittest.TestCase):
    def test_fewer_than_three_points(self):
        for n in (0, 1, 2):
            with self.subTest(points=n):
                h = np.array([1.9, 1.8][:n])
                with self.assertRaisesRegex(FitError, "needs three"):
                    fit_power_law(h, 2.0 * (h - 1.0) ** 1.5)

    def test_two_points_inside_the_window(self):
        h = np.array([1.999, 1.7, 1.5, 1.05])   # 99 %, in, in, below 20 %
        p = 2.0 * (h - 1.0) ** 1.5
        with self.assertRaisesRegex(FitError, "2 point"):
            analyse_unloading(h, p, 2.0, 2.0, math.radians(70.3))

    def test_no_load_before_unloading(self):
        with self.assertRaisesRegex(FitError, "without load"):
            analyse_unloading([0.0], [0.0], 0.0, 0.0, math.radians(70.3))

    def test_three_points_determine_the_law(self):
        h = np.array([1.9, 1.6, 1.3])
        law = fit_power_law(h, 3.0 * (h - 0.9) ** 1.7)
        self.assertAlmostEqual(law.B, 3.0, delta=1e-9)
        self.assertAlmostEqual(law.m, 1.7, delta=1e-9)
        self.assertAlmostEqual(law.h_f, 0.9, delta=1e-9)


if __name__ == "__main__":
    unittest.main()
