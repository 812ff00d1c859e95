"""A material in an engineer's terms (E, yield stress, hardening slope) mapped to the values of
"inp.dat" and back, checked against the definitions E = sig1/eps1 and
Et = (sig2 - sig1)/(eps2 - eps1) computed by hand."""
import math
import pathlib
import tempfile
import unittest

from post import inpdat, material_terms

EXAMPLE_INP = pathlib.Path(__file__).resolve().parents[2] / "examples" / "indentation" / "inp.dat"


class MaterialTerms(unittest.TestCase):
    def setUp(self):
        self.base = inpdat.read(EXAMPLE_INP)

    def test_terms_of_the_example_are_those_its_comments_give(self):
        # Material 1: titanium, E = 500/0.0043103 = 116 GPa; Et = 200/(0.1 - 0.0043103).
        # Material 2: titanium nitride, E = 4500/0.01 = 450 GPa; Et = 1000/0.09.
        for k, (E, yield_stress, Et) in ((1, (500.0 / 0.0043103, 500.0, 200.0 / 0.0956897)),
                                         (2, (450000.0, 4500.0, 1000.0 / 0.09))):
            held = material_terms.terms(self.base, k)
            self.assertAlmostEqual(held["E"], E, delta=1e-9 * E)
            self.assertEqual(held["yield"], yield_stress)
            self.assertAlmostEqual(held["Et"], Et, delta=1e-9 * Et)

    def test_a_change_of_one_term_holds_the_others_and_eps2(self):
        cases = (  # change, expected terms of material 2 afterwards
            ({"material2.yield": 6000.0}, (450000.0, 6000.0, 1000.0 / 0.09)),
            ({"material2.E": 300000.0}, (300000.0, 4500.0, 1000.0 / 0.09)),
            ({"material2.Et": 2.0e4}, (450000.0, 4500.0, 2.0e4)),
            ({"material2.yield": 3000.0, "material2.E": 600000.0, "material2.eps2": 0.2},
             (600000.0, 3000.0, 1000.0 / 0.09)),
        )
        for change, (E, yield_stress, Et) in cases:
            with self.subTest(change=change):
                out = material_terms.apply(self.base, change)
                eps2 = change.get("material2.eps2", 0.1)
                self.assertEqual(out["material2.eps2"], eps2)
                self.assertAlmostEqual(out["material2.eps1"], yield_stress / E, delta=1e-15)
                self.assertEqual(out["material2.sig1"], yield_stress)
                self.assertAlmostEqual(out["material2.sig2"],
                                       yield_stress + Et * (eps2 - yield_stress / E),
                                       delta=1e-9 * yield_stress)
                back = material_terms.terms(out, 2)
                for term, value in zip(material_terms.TERMS, (E, yield_stress, Et)):
                    self.assertAlmostEqual(back[term], value, delta=1e-9 * value, msg=term)
                # Material 1 and every other value are untouched.
                self.assertEqual({n: v for n, v in out.items() if not n.startswith("material2")},
                                 {n: v for n, v in self.base.items()
                                  if not n.startswith("material2")})

    def test_written_values_read_back_to_the_same_terms(self):
        out = inpdat.complete(material_terms.apply(
            self.base, {"material1.yield": 800.0, "material1.Et": 1500.0}))
        back = material_terms.terms(inpdat.read(self._write(out)), 1)
        self.assertAlmostEqual(back["E"], 500.0 / 0.0043103, delta=1e-6)
        self.assertEqual(back["yield"], 800.0)
        self.assertAlmostEqual(back["Et"], 1500.0, delta=1e-9)

    def _write(self, values):
        temporary = tempfile.TemporaryDirectory(prefix="terms_")
        self.addCleanup(temporary.cleanup)
        folder = pathlib.Path(temporary.name)
        inpdat.write(values, folder / "inp.dat")
        return folder / "inp.dat"

    def test_columns_carry_the_unit(self):
        columns = material_terms.columns(self.base)
        self.assertEqual(list(columns), list(material_terms.COLUMNS))
        self.assertEqual(columns["material2.yield_MPa"], 4500.0)
        self.assertEqual(columns["material2.E_MPa"], 450000.0)
        broken = dict(self.base, **{"material1.eps2": 0.001})
        self.assertTrue(math.isnan(material_terms.columns(broken)["material1.Et_MPa"]))

    def test_refused_combinations_name_the_values(self):
        cases = (
            ({"material2.yield": 50000.0}, ["material2", "yield = 50000", "E = 450000",
                                            "eps1 = 0.111111", "eps2 = 0.1"]),
            ({"material2.E": 40000.0}, ["material2", "yield = 4500", "E = 40000",
                                        "eps2 = 0.1"]),
            ({"material2.yield": 4000.0, "material2.eps2": 0.005},
             ["material2", "eps2 = 0.005"]),
            ({"material1.E": -1.0}, ["material1.E = -1", "positive"]),
            ({"material2.yield": 4000.0, "material2.sig2": 6000.0},
             ["material2.yield", "material2.sig2", "material 2"]),
        )
        for change, words in cases:
            with self.subTest(change=change):
                with self.assertRaises(material_terms.MaterialTermError) as caught:
                    material_terms.apply(self.base, change)
                for word in words:
                    self.assertIn(word, str(caught.exception))

    def test_names_are_told_from_inp_dat_names(self):
        for name in material_terms.NAMES:
            self.assertTrue(material_terms.is_term(name))
        for name in ("material2.sig1", "material3.E", "E", "material2.yield_MPa"):
            self.assertFalse(material_terms.is_term(name))


if __name__ == "__main__":
    unittest.main()
