"""The forming command on a step of the drawing example computed by the built library through
its host (the test fails when either or the example is missing)."""
import os
import shutil
import sys
import tempfile
import unittest

import numpy as np
from vtkmodules.vtkCommonDataModel import VTK_QUADRATIC_TRIANGLE

import file_checks
from real_runs import SOURCE, required, required_source, run_post

DRAWING = os.path.join(SOURCE, "drawing", "__init__.py")


class FormingStepOfTheDrawingExample(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        host, lib = required("PLOVAR_HOST"), required("PLOVAR_LIB")
        required_source(DRAWING)
        sys.path.insert(0, SOURCE)
        import drawing
        import plovar_io
        cls.folder = tempfile.mkdtemp(prefix="post_drawing_")
        cls.addClassCleanup(shutil.rmtree, cls.folder)
        cls.mesh = drawing.build(drawing.Process(), 2)
        plovar_io.write_input(cls.folder, cls.mesh)
        shutil.copy(os.path.join(cls.folder, "solver.tmp"),
                    os.path.join(cls.folder, "solver_in.tmp"))
        plovar_io.call(cls.folder, "PLOVAR", 0, host=host, lib=lib, timeout=120)
        cls.result = plovar_io.read_output(cls.folder)
        cls.post = run_post("plovar", "solver_in.tmp", "solver.tmp", "--vtu", "step.vtu",
                            cwd=cls.folder)

    def test_quadratic_triangles_in_the_node_order_of_the_mesh(self):
        self.assertEqual(self.post.returncode, 0, self.post.stdout + self.post.stderr)
        grid = file_checks.read_vtu(os.path.join(self.folder, "step.vtu"))
        types, cells = file_checks.cells(grid)
        self.assertEqual(types, [VTK_QUADRATIC_TRIANGLE] * self.mesh.nel)
        elnod = np.array(self.mesh.elnod)
        np.testing.assert_array_equal(cells + 1, elnod[:, [0, 1, 2, 4, 5, 3]])
        points = file_checks.points(grid)
        np.testing.assert_array_equal(points[:, :2], self.mesh.coord)
        for cell in cells:
            corners = points[cell[:3]]
            np.testing.assert_allclose(points[cell[3:]],
                                       (corners + np.roll(corners, -1, axis=0)) / 2, atol=1e-12)

    def test_every_output_field_is_point_data(self):
        arrays = file_checks.point_arrays(
            file_checks.read_vtu(os.path.join(self.folder, "step.vtu")))
        np.testing.assert_array_equal(arrays["vel"][:, :2], self.result.vel)
        for name in ("kode", "epi", "smean", "temp", "er11", "er22", "er12", "er33", "eri",
                     "sigi", "s11", "s22", "s12", "s33"):
            np.testing.assert_array_equal(arrays[name], getattr(self.result, name), name)


if __name__ == "__main__":
    unittest.main()
