"""A study that varies a layer's yield stress in an engineer's terms: Young's modulus stays, so
the reduced modulus of the unloading moves little while the hardness moves with the yield
stress, where varying sig1 of "inp.dat" over the same values moves the modulus with it.  The
cases' run descriptions and the results table carry the mapped values.

Both layers of the tiny specimen get the coating's modulus, so that a contact that grows into
the softer substrate does not move the reduced modulus.  On a grid this coarse the
Oliver-Pharr modulus of a fixed E still scatters by some 10 % with the contact size (the contact
edge advances by whole nodes), hence the bound of 25 % on the spread against the 84 % of sig1."""
import math
import pathlib

import study_fixtures as fx
from post import inpdat

YIELDS = [3000.0, 4500.0, 6000.0]
# Material 1 at E = 450 GPa, the modulus of material 2 (500 MPa / 450 GPa).
SAME_MODULUS = {"material1.eps1": 500.0 / 450000.0}


class YieldAtFixedModulus(fx.TinyKestrivaCase):
    def run_study(self, name, vary):
        base = self.root / f"{name}.inp.dat"
        inpdat.write(dict(fx.tiny_values(), **SAME_MODULUS), base)
        path = fx.write_study(self.root / f"{name}.toml", "kestriva", base, self.root / name,
                              vary, {"kestriva": self.exe})
        fx.study("run", path, "--jobs", "2", "--no-progress")
        return fx.read_results(self.root / name)

    def test_yield_stress_moves_the_hardness_and_leaves_the_modulus(self):
        out = self.root / "yield"
        rows = self.run_study("yield", {"material2.yield": YIELDS})
        self.assertEqual([float(r["material2.yield"]) for r in rows], YIELDS)
        # The varied term is one column with its unit, not repeated among the material columns.
        header = (out / "results.csv").read_text().splitlines()[0].split(",")
        self.assertEqual(header.count("material2.yield_MPa"), 1, header)
        self.assertIn("material2.E_MPa", header)
        for row in rows:
            self.assertEqual(row["status"], "ok")
            # E = 4500/0.01 MPa and Et = 1000/0.09 MPa of the base are held.
            # Read back with the internal names: material2.E_MPa of the table is material2.E.
            self.assertAlmostEqual(float(row["material2.E"]), 450000.0, delta=1e-6)
            self.assertAlmostEqual(float(row["material2.Et"]), 1000.0 / 0.09, delta=1e-6)
            self.assertAlmostEqual(float(row["material1.E"]), 450000.0, delta=1e-6)
            written = inpdat.read(pathlib.Path(out) / row["hash"] / "inp.dat")
            yield_stress = float(row["material2.yield"])
            self.assertEqual(written["material2.sig1"], yield_stress)
            self.assertAlmostEqual(written["material2.eps1"], yield_stress / 450000.0,
                                   delta=1e-15)
            self.assertEqual(written["material2.eps2"], 0.1)
            self.assertAlmostEqual(written["material1.eps1"], 500.0 / 450000.0, delta=1e-15)
        modulus = [float(r["E_r_GPa.2"]) for r in rows]
        hardness = [float(r["H_GPa.2"]) for r in rows]
        self.assertTrue(all(math.isfinite(v) for v in modulus + hardness), rows)
        self.assertEqual(hardness, sorted(hardness))
        self.assertGreater(hardness[-1] / hardness[0] - 1.0, 0.3, hardness)
        spread = max(modulus) / min(modulus) - 1.0
        self.assertLess(spread, 0.25, modulus)
        # The yield point moved along a fixed eps1: E = sig1/eps1 doubles with sig1.
        old = self.run_study("sig1", {"material2.sig1": YIELDS})
        old_modulus = [float(r["E_r_GPa.2"]) for r in old]
        self.assertGreater(max(old_modulus) / min(old_modulus) - 1.0, 3.0 * spread,
                           (modulus, old_modulus))

    def test_yield_point_beyond_the_hardening_point_runs_nothing(self):
        out = self.root / "beyond"
        path = fx.write_study(self.root / "beyond.toml", "kestriva", self.base, out,
                              {"material2.yield": [4000.0, 50000.0]}, {"kestriva": self.exe})
        done = fx.study("run", path, "--no-progress", check=False)
        self.assertEqual(done.returncode, 2, done.stdout)
        for word in ("beyond.toml", "material2", "yield = 50000", "E = 450000",
                     "eps2 = 0.1"):
            self.assertIn(word, done.stderr)
        self.assertFalse(list(out.glob("*/inp.dat")))


if __name__ == "__main__":
    import unittest
    unittest.main()
