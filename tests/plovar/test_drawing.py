"""Whole forming steps on the drawing example: PLOVAR through the host program.

Each test writes the drawing state into its own temporary directory, calls PLOVAR there and
checks the step against physical estimates of bar drawing. The library and the host program
come from the build (PLOVAR_LIB, PLOVAR_HOST); without them the tests fail.
"""

import math
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(HERE, "..", "..", "examples", "drawing"))

import drawing  # noqa: E402
import plovar_io  # noqa: E402
import run_drawing  # noqa: E402
from built_programs import HOST, LIB, require_built  # noqa: E402


def perfectly_plastic(**changes) -> drawing.Process:
    """Non-hardening, rate- and temperature-independent bar: law 201 with c4 = 0 gives the
    shear flow stress c1/sqrt3, so c1 is the tensile flow stress."""
    return drawing.Process(law=201, c1=500.0, c4=0.0, c5=1.0, **changes)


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
    return 2.0 * f * math.log(p.r0 / p.r1), 2.0 / math.sqrt(3.0) * (a / s2 - 1.0 / math.tan(a))


def mesh_volume(p: drawing.Process) -> float:
    """Volume of the bar in the mesh (mm^3): entry cylinder, cone frustum, land and exit."""
    z_in, z_cone, z_land, z_top = p.levels()
    cone = math.pi * (z_cone - z_in) * (p.r0 ** 2 + p.r0 * p.r1 + p.r1 ** 2) / 3.0
    return math.pi * p.r0 ** 2 * z_in + cone + math.pi * p.r1 ** 2 * (z_top - z_cone)


class DrawingStep(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_built()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="drawing_")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def step(self, p: drawing.Process, nr: int = 4):
        """One PLOVAR call on the drawing state; the comparisons run on the coarse grid of
        4 radial cells, the example itself on its own grid of 6."""
        inp = drawing.build(p, nr)
        out = plovar_io.run(inp, self.dir, "PLOVAR", 0, host=HOST, lib=LIB, timeout=120)
        with open(os.path.join(self.dir, "solver_1.log")) as f:
            log = f.read().splitlines()
        return inp, out, log

    def test_example_converges_with_plausible_strain_temperature_and_force(self):
        p = drawing.Process()
        inp, out, log = self.step(p, nr=6)
        iters = drawing.iterations(self.dir)
        self.assertLess(iters, 81, "the step did not converge")
        self.assertGreaterEqual(iters, 15)
        # No walk or thermal line was stopped at its bound.
        self.assertFalse([line for line in log if line.startswith(("StrainTrace", "ThermalLine"))])
        self.assertEqual(out.nnod, inp.nnod)
        # Strain: the homogeneous strain of the reduction in the solver's measure (sqrt3 times
        # the tensile one) is a floor for the drawn bar; shear at the die adds to it.
        eps = 2.0 * math.log(p.r0 / p.r1)
        exit_nodes = [i for i in range(out.nnod) if out.kode[i] == 10]
        for i in exit_nodes:
            self.assertGreater(out.epi[i], 0.95 * math.sqrt(3.0) * eps)
            self.assertLess(out.epi[i], 2.5 * math.sqrt(3.0) * eps)
        # The material entering the mesh has not been deformed yet.
        entry = [i for i in range(out.ncorn) if out.coord[i][1] == 0.0]
        self.assertLess(max(out.epi[i] for i in entry), 0.05)
        # Temperature: plastic work heats the bar; the bulk heats about adiabatically by
        # sigma eps/(rho c) with sigma the mean tensile flow stress.
        strain, stress = run_drawing.ideal_strain_and_stress(p)
        adiabatic = stress * 1e6 * strain / (p.density * p.capacity)
        axis_exit = min(exit_nodes, key=lambda i: out.coord[i][0])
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

    def test_frictionless_die_lies_between_ideal_work_and_an_upper_bound(self):
        p = perfectly_plastic(fric=0.0)
        _, out, _ = self.step(p)
        ideal = p.c1 * 2.0 * math.log(p.r0 / p.r1)
        deformation, shear = avitzur_terms(p)
        # The solver's effective rate counts the engineering shear rate g as 2g (4 r12^2 under
        # the root), so a shear band dissipates twice k g: the shear term of the bound doubles.
        # Every element also dissipates at least at the lower rate limit 0.0025 vmax: at most
        # 0.0025 k V/(pi R1^2) on top, with V the volume of the mesh and k = c1/sqrt3.
        k = p.c1 / math.sqrt(3.0)
        floor = 0.0025 * k * mesh_volume(p) / (math.pi * p.r1 ** 2)
        upper = p.c1 * (deformation + 2.0 * shear) + floor
        self.assertGreater(out.res1, ideal)
        self.assertLess(out.res1, upper)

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


if __name__ == "__main__":
    unittest.main()
