"""Whole forming steps on the drawing example: PLOVAR through the host program.

Each test writes the drawing state into its own temporary directory, calls PLOVAR there and
checks the step against physical estimates of bar drawing: the homogeneous strain as a floor of
the exit strain, the ideal work and the upper bound of the drawing stress, the volume that
passes the die, and the rigid bar before it. The library and the host program come from the
build (PLOVAR_LIB, PLOVAR_HOST); without them the tests fail. The convergence study and the
comparison with the upper bound over reductions and half-angles are the benchmark
bench/drawing/bench_drawing_physics.py.
"""

import dataclasses
import math
import os
import shutil
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "examples", "drawing"))

import drawing  # noqa: E402
import plovar_io  # noqa: E402
import run_drawing  # noqa: E402
from built_programs import HOST, LIB, require_built  # noqa: E402
from drawing import balance  # noqa: E402

SQRT3 = math.sqrt(3.0)


def perfectly_plastic(**changes) -> drawing.Process:
    """Non-hardening, rate- and temperature-independent bar: law 201 with c4 = 0 gives the
    shear flow stress c1/sqrt3, so c1 is the tensile flow stress."""
    return drawing.Process(law=201, c1=500.0, c4=0.0, c5=1.0, **changes)


def with_reduction(p: drawing.Process, reduction: float) -> drawing.Process:
    """p with the exit radius of the reduction of area (a fraction)."""
    return dataclasses.replace(p, r1=p.r0 * math.sqrt(1.0 - reduction))


def avitzur_terms(p: drawing.Process):
    """Upper bound of the drawing stress over the tensile flow stress for the spherical
    velocity field of a frictionless conical die: the deformation term 2 f(a) ln(R0/R1) and
    the shear term (2/sqrt3)(a/sin^2 a - cot a) of the two velocity discontinuities."""
    a = p.alpha
    s2 = math.sin(a) ** 2
    q = math.sqrt(1.0 - 11.0 / 12.0 * s2)
    f = (1.0 - math.cos(a) * q + math.log((1.0 + math.sqrt(11.0 / 12.0))
                                          / (math.sqrt(11.0 / 12.0) * math.cos(a) + q))
         / math.sqrt(132.0)) / s2
    return 2.0 * f * math.log(p.r0 / p.r1), 2.0 / SQRT3 * (a / s2 - 1.0 / math.tan(a))


def exit_strains(p: drawing.Process, out) -> np.ndarray:
    """Equivalent strains of the exit-plane nodes from the axis outwards, over the homogeneous
    strain ln(A0/A1) of the reduction (the library's strain is sqrt3 times the equivalent)."""
    coord = np.asarray(out.coord)
    nodes = [i for i in range(out.nnod) if out.kode[i] == 10]
    nodes.sort(key=lambda i: coord[i, 0])
    return np.asarray(out.epi)[nodes] / SQRT3 / (2.0 * math.log(p.r0 / p.r1))


class DrawingStep(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_built()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="drawing_")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def step(self, p: drawing.Process, nr: int = 4):
        """One PLOVAR call on the drawing state; the comparisons run on coarse grids, the
        example itself on its own grid."""
        inp = drawing.build(p, nr)
        out = plovar_io.run(inp, self.dir, "PLOVAR", 0, host=HOST, lib=LIB, timeout=120)
        with open(os.path.join(self.dir, "solver_1.log")) as f:
            log = f.read().splitlines()
        return inp, out, log

    def test_example_settles_with_plausible_strain_temperature_and_force(self):
        p = drawing.Process()
        inp, out, log = self.step(p, nr=drawing.DEFAULT_NR)
        self.assertEqual(out.status, plovar_io.SETTLED, out.missed)
        self.assertGreaterEqual(drawing.iterations(self.dir), 15)
        # No walk or thermal line was stopped at its bound.
        self.assertFalse([line for line in log if line.startswith(("StrainTrace", "ThermalLine"))])
        self.assertEqual(out.nnod, inp.nnod)
        # Strain: no streamline of a steady flow that enters and leaves at uniform speeds ends
        # below the homogeneous strain; shear at the die adds to it, most near the surface.
        strains = exit_strains(p, out)
        self.assertGreaterEqual(strains.min(), 0.99)
        self.assertLess(strains.max(), 2.5)
        self.assertGreater(strains[-1], strains[0])
        # The material entering the mesh has not been deformed yet.
        entry = [i for i in range(out.ncorn) if out.coord[i][1] == 0.0]
        self.assertLess(max(out.epi[i] for i in entry), 0.005)
        # Temperature: plastic work heats the bar; the bulk heats about adiabatically by
        # sigma eps/(rho c) with sigma the mean tensile flow stress.
        strain, stress = run_drawing.ideal_strain_and_stress(p)
        adiabatic = stress * 1e6 * strain / (p.density * p.capacity)
        axis_exit = min((i for i in range(out.nnod) if out.kode[i] == 10),
                        key=lambda i: out.coord[i][0])
        rise = out.temp[axis_exit] - p.t_entry
        self.assertGreater(rise, 0.8 * adiabatic)
        self.assertLess(rise, 2.5 * adiabatic)
        self.assertGreaterEqual(min(out.temp), p.t_entry - 1e-6)
        # Force: res2 is res1 on the exit section of the reference circle; the stress lies
        # above the ideal work and below the tensile flow stress of the drawn bar (pi is taken
        # in single precision).
        self.assertAlmostEqual(out.res2, math.pi * p.r1 ** 2 * out.res1, delta=1e-7 * out.res2)
        self.assertGreater(out.res1, stress * strain)
        self.assertLess(out.res1, p.c1 * (1.0 + p.c4 * strain) ** p.c5)

    def test_frictionless_die_lies_between_ideal_work_and_the_upper_bound(self):
        # 20 % reduction through an 8 degree die, perfectly plastic: the step's field is
        # kinematically admissible, so its drawing stress lies above the ideal work; it lies
        # below the upper bound of the spherical field (the better field of the two).
        for nr in (4, 8):
            with self.subTest(nr=nr):
                p = with_reduction(perfectly_plastic(fric=0.0), 0.2)
                _, out, _ = self.step(p, nr)
                ideal = p.c1 * 2.0 * math.log(p.r0 / p.r1)
                deformation, shear = avitzur_terms(p)
                self.assertGreater(out.res1, ideal)
                self.assertLess(out.res1, p.c1 * (deformation + shear))

    def test_friction_adds_to_the_forming_stress(self):
        _, dry, _ = self.step(perfectly_plastic(fric=0.0))
        _, rough, _ = self.step(perfectly_plastic(fric=0.1))
        self.assertGreater(rough.res1, 1.1 * dry.res1)

    def test_scaling_all_velocities_leaves_the_forming_stress(self):
        p = drawing.Process()
        _, slow, _ = self.step(p)
        p.speed = 2.0 * p.speed
        _, fast, _ = self.step(p)
        self.assertAlmostEqual(fast.res1, slow.res1, delta=0.01 * slow.res1)
        for i in range(slow.nnod):
            self.assertAlmostEqual(fast.vel[i][1], 2.0 * slow.vel[i][1],
                                   delta=0.01 * abs(slow.vel[i][1]) + 1e-9)

    def test_frictionless_die_of_small_shape_factor_draws_a_uniform_bar(self):
        # A frictionless 1 degree die at 30 % reduction (shape factor 0.2): the bar enters and
        # leaves as a rigid body and shears little on the way, so its exit strain is the
        # homogeneous strain at every radius, within 2 %.
        p = with_reduction(drawing.Process(fric=0.0, alpha_deg=1.0), 0.3)
        _, out, _ = self.step(p, nr=6)
        strains = exit_strains(p, out)
        self.assertGreaterEqual(strains.min(), 1.0)
        self.assertLess(strains.max(), 1.02 * strains.min())
        self.assertLess(balance.entry_spread(out), 0.005)

    def test_the_die_lets_through_less_than_two_per_mille_on_two_meshes(self):
        # What enters through the entry plane leaves through the exit plane: the die's
        # surface, held by the normal penalty, lets through less than 0.2 % of it (the most at
        # the die's two edges, where the contour kinks), and the free surfaces before and
        # after the die, held radially, let through less than that.
        p = drawing.Process()
        for nr in (12, drawing.DEFAULT_NR):
            with self.subTest(nr=nr):
                inp, out, _ = self.step(p, nr)
                self.assertLess(abs(balance.leakage(inp, out, p)), 0.002)
                self.assertLess(abs(balance.volume_loss(out, p)), 0.002)
                self.assertLess(balance.entry_spread(out), 0.005)

    def test_strain_settles_after_the_update_window_instead_of_freezing(self):
        # On 6 radial cells the first strain update (iteration 15) hardens the bar and the flow
        # settles anew over the next twenty iterations; the strain is updated along with it past
        # iteration 25 until it settles, instead of keeping the change of iteration 25.
        _, out, log = self.step(drawing.Process(), nr=6)
        self.assertEqual(out.status, plovar_io.SETTLED, out.missed)
        lines = [line for line in log if line[:6].strip().isdigit()]
        self.assertGreater(len(lines), 26)
        strain_column = [line[32:45] for line in lines]
        self.assertNotEqual(strain_column[24], strain_column[25])  # updated in iteration 26
        self.assertGreaterEqual(float(strain_column[24]), 0.001)  # would have stayed frozen
        # A die of the die-angle study on the same mesh, 11 degrees at 20 %, settles as well.
        _, out, _ = self.step(with_reduction(drawing.Process(alpha_deg=11.0), 0.2), nr=6)
        self.assertEqual(out.status, plovar_io.SETTLED, out.missed)


class DrawingMesh(unittest.TestCase):
    def test_the_mesh_of_a_pass_does_not_grow_as_the_bar_thins(self):
        # The zones and the cells scale with the bar: a bar a thousand times thinner has the
        # same nodes, elements and codes, its coordinates a thousandth.
        p = drawing.Process()
        thin = dataclasses.replace(p, r0=p.r0 / 1000.0, r1=p.r1 / 1000.0)
        big, small = drawing.build(p), drawing.build(thin)
        self.assertEqual((small.nnod, small.nel, small.kode), (big.nnod, big.nel, big.kode))
        np.testing.assert_allclose(np.asarray(small.coord) * 1000.0, big.coord, rtol=1e-12,
                                   atol=1e-12)
        self.assertEqual(small.elnod, big.elnod)

    def test_the_surface_is_held_radially_outside_the_die(self):
        p = drawing.Process()
        inp = drawing.build(p)
        z_in, _, z_land, z_top = p.levels()
        for (r, z), code in zip(inp.coord, inp.kode):
            if abs(r - p.radius(z)) > 1e-9 or z == z_top:
                continue
            self.assertEqual(code, 73 if z_in - 1e-9 <= z <= z_land + 1e-9 else 5, (r, z))


if __name__ == "__main__":
    unittest.main()
