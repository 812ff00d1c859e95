"""PLOVAR on its two back ends: the sparse direct solver (PLOVAR_SOLVER=sparse) against
progon on the drawing example, and the refusal of an unknown back end.

The library and the host program come from the build (PLOVAR_LIB, PLOVAR_HOST); without them
the tests fail.
"""

import os
import shutil
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", ".."))

import drawing  # noqa: E402
import plovar_io  # noqa: E402
from built_programs import HOST, LIB, require_built  # noqa: E402

# Largest difference of a field between the back ends relative to the field's largest value,
# measured on this call (4 radial cells): velocities 6.0e-7, mean stress 9.3e-4, strain 9.1e-6,
# temperature 1.5e-5, force 5.0e-6 (progon's front and stored equations are single precision;
# the mean stress, the multiplier of incompressibility under a penalty of the die contact, is
# the most sensitive, and the force and the friction heat take their friction from the contact
# pressure). The bounds keep a margin of about 5 to 10.
FIELD_TOL = {"vel": 1e-5, "smean": 1e-2, "epi": 1e-4, "temp": 1e-4}
FORCE_TOL = 5e-5


class SparseCall(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_built()

    def call(self, solver):
        directory = tempfile.mkdtemp(prefix="plovar_sparse_")
        self.addCleanup(shutil.rmtree, directory, True)
        inp = drawing.build(drawing.Process(), 4)
        out = plovar_io.run(inp, directory, "PLOVAR", 0, host=HOST, lib=LIB, timeout=120,
                            solver=solver)
        with open(os.path.join(directory, "solver_1.log")) as f:
            return out, f.read().splitlines()

    def test_sparse_agrees_with_progon(self):
        progon, progon_log = self.call(None)
        sparse, sparse_log = self.call("sparse")
        self.assertNotIn(" solver >> sparse (UMFPACK)", progon_log)
        self.assertEqual(sparse_log[1], " solver >> sparse (UMFPACK)")
        self.assertEqual(len(progon_log) + 1, len(sparse_log), "the same number of iterations")
        self.assertEqual((progon.status, progon.unconverged, progon.trace_cut),
                         (sparse.status, sparse.unconverged, sparse.trace_cut))
        for name, tol in FIELD_TOL.items():
            a, b = np.asarray(getattr(progon, name)), np.asarray(getattr(sparse, name))
            scale = np.max(np.abs(a))
            self.assertLess(np.max(np.abs(a - b)), tol * scale, name)
        for name in ("res1", "res2"):
            a, b = getattr(progon, name), getattr(sparse, name)
            self.assertLess(abs(a - b), FORCE_TOL * abs(a), name)

    def test_unknown_back_end_stops_the_call(self):
        directory = tempfile.mkdtemp(prefix="plovar_sparse_")
        self.addCleanup(shutil.rmtree, directory, True)
        plovar_io.write_input(directory, drawing.build(drawing.Process(), 2))
        call = plovar_io.call(directory, "PLOVAR", 0, host=HOST, lib=LIB, timeout=60,
                              check=False, solver="dense")
        self.assertNotEqual(call.returncode, 0)
        self.assertIn('PLOVAR_SOLVER="dense" in the environment is not a solver (progon or '
                      'sparse)', call.stdout + call.stderr)


if __name__ == "__main__":
    unittest.main()
