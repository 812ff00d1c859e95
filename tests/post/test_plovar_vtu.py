"""A forming step as a ParaView file: six-node triangles of the input "solver.tmp" carrying the
node fields of the output "solver.tmp"."""
import contextlib
import io
import os
import shutil
import struct
import tempfile
import unittest

import numpy as np
from vtkmodules.vtkCommonDataModel import VTK_QUADRATIC_TRIANGLE

from post.__main__ import main
from matplotlib.image import imread
from post.plovar_files import ExchangeFileError, read_input, read_output
from post.plovar_png import die_outline
import file_checks

# A unit square (r, z) in two six-node triangles.  Corners 1-4, mid-side nodes 5-9; an element
# lists corners 1, 2, 3, then the mid-side nodes of sides 3-1, 1-2 and 2-3.
COORD = [(0, 0), (1, 0), (1, 1), (0, 1), (0.5, 0), (1, 0.5), (0.5, 0.5), (0.5, 1), (0, 0.5)]
ELNOD = [(1, 2, 3, 7, 5, 6), (1, 3, 4, 9, 7, 8)]
OUTPUT_FIELDS = ("kode", "epi", "vel1", "vel2", "smean", "temp", "er11", "er22", "er12", "er33",
                 "eri", "sigi", "s11", "s22", "s12", "s33")


def node_value(node, k):
    return 100.0 * node + k + 0.25


def input_bytes(nodes=COORD, elements=ELNOD, codes=None):
    codes = codes or {2: 3}
    data = struct.pack("<diii", 0.12, len(nodes), 4, len(elements))
    for i, (r, z) in enumerate(nodes, start=1):
        data += struct.pack("<ddi", r, z, codes.get(i, 0))
        data += struct.pack("<11d", *(node_value(i, k) for k in range(11)))
    for element in elements:
        data += struct.pack("<6i", *element)
    data += struct.pack("<i", 1) + struct.pack("<i7d6d", 1, *range(13))
    return data + struct.pack("<7d", *range(7))


def output_bytes(nodes=COORD):
    data = struct.pack("<diii", 0.12, len(nodes), 4, len(ELNOD))
    for i, (r, z) in enumerate(nodes, start=1):
        data += struct.pack("<ddi", r, z, 10 * i)
        data += struct.pack("<15d", *(node_value(i, k) for k in range(1, 16)))
    return data + struct.pack("<2d", 12.5, -3.75)


class FormingStepFile(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="post_plovar_")
        self.addCleanup(shutil.rmtree, self.folder)
        self.input = self.write("solver_in.tmp", input_bytes())
        self.output = self.write("solver.tmp", output_bytes())

    def write(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as stream:
            stream.write(data)
        return path

    def convert(self, *extra):
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            status = main(["plovar", self.input, self.output, *extra])
        return status, printed.getvalue()

    def test_layout_sizes(self):
        # 20 + 108·nnod + 24·nel + 4 + 108·nmat + 56 and 36 + 140·nnod bytes.
        self.assertEqual(len(input_bytes()), 20 + 108 * 9 + 24 * 2 + 4 + 108 + 56)
        self.assertEqual(len(output_bytes()), 36 + 140 * 9)
        mesh, result = read_input(self.input), read_output(self.output)
        self.assertEqual(mesh.elnod.tolist(), [list(e) for e in ELNOD])
        self.assertEqual((result.res1, result.res2), (12.5, -3.75))
        self.assertEqual(result.nodes["sigi"][8], node_value(9, 11))

    def test_quadratic_triangles_in_the_node_order_of_the_mesh(self):
        status, printed = self.convert()
        self.assertEqual(status, 0)
        self.assertIn("9 nodes, 2 six-node triangles", printed)
        grid = file_checks.read_vtu(os.path.join(self.folder, "solver.vtu"))
        types, cells = file_checks.cells(grid)
        self.assertEqual(types, [VTK_QUADRATIC_TRIANGLE] * 2)
        self.assertEqual((cells + 1).tolist(), [[1, 2, 3, 5, 6, 7], [1, 3, 4, 7, 8, 9]])
        points = file_checks.points(grid)
        np.testing.assert_array_equal(points[:, :2], COORD)
        for cell in cells:
            # VTK's quadratic triangle: mid-side nodes of sides 0-1, 1-2 and 2-0 follow.
            corners = points[cell[:3]]
            np.testing.assert_array_equal(points[cell[3:]],
                                          (corners + np.roll(corners, -1, axis=0)) / 2)

    def test_every_output_field_is_point_data(self):
        self.convert()
        arrays = file_checks.point_arrays(file_checks.read_vtu(os.path.join(self.folder,
                                                                         "solver.vtu")))
        nodes = np.arange(1, 10)
        np.testing.assert_array_equal(arrays["kode"], 10 * nodes)
        np.testing.assert_array_equal(arrays["vel"][:, :2],
                                      np.column_stack([node_value(nodes, 2),
                                                       node_value(nodes, 3)]))
        np.testing.assert_array_equal(arrays["vel"][:, 2], 0.0)
        scalars = [f for f in OUTPUT_FIELDS if not f.startswith("vel")]
        self.assertEqual(sorted(arrays), sorted(scalars + ["vel"]))
        for k, name in enumerate(OUTPUT_FIELDS):
            if name in scalars and name != "kode":
                np.testing.assert_array_equal(arrays[name], node_value(nodes, k), name)

    def test_picture_of_the_step_beside_the_output_by_default(self):
        cases = [
            ((), "solver.png"),
            (("--png", os.path.join(self.folder, "step.png")), "step.png"),
            (("--no-png",), None),
        ]
        for extra, name in cases:
            with self.subTest(extra=extra):
                for old in ("solver.png", "step.png"):
                    if os.path.exists(os.path.join(self.folder, old)):
                        os.remove(os.path.join(self.folder, old))
                status, printed = self.convert(*extra)
                self.assertEqual(status, 0)
                pictures = sorted(f for f in os.listdir(self.folder) if f.endswith(".png"))
                self.assertEqual(pictures, [name] if name else [])
                if name:
                    self.assertIn(f"Written: {os.path.join(self.folder, name)}", printed)
                    rows, columns, _ = imread(os.path.join(self.folder, name)).shape
                    self.assertGreater(columns, 2 * rows)   # four panels side by side

    def test_die_outline_runs_through_the_tool_contact_nodes_by_height(self):
        # Nodes 3, 6 and 2 on the side r = 1 touch the tool (friction codes 73, 9, 75); the
        # entry node 1 with code 10 does not.
        self.write("solver_in.tmp", input_bytes(codes={3: 73, 6: 9, 2: 75, 1: 10}))
        outline = die_outline(read_input(self.input))
        np.testing.assert_array_equal(outline, [(1, 0), (1, 0.5), (1, 1)])
        self.write("solver_in.tmp", input_bytes(codes={1: 10}))
        self.assertIsNone(die_outline(read_input(self.input)))

    def test_mismatched_files_are_refused(self):
        cases = [
            ("the input given as output", input_bytes(), "shorter than the 1296 bytes"),
            ("longer than its nodes", output_bytes() + bytes(8), "has 1296 (is it an input"),
            ("fewer nodes", output_bytes(COORD[:8]), "output holds 8 nodes"),
            ("cut short", output_bytes()[:-9], "1287 bytes long, shorter than the 1296"),
        ]
        for label, data, message in cases:
            with self.subTest(label):
                self.write("solver.tmp", data)
                status, printed = self.convert()
                self.assertEqual(status, 1)
                self.assertIn(message, printed)

    def test_output_given_as_input(self):
        with self.assertRaisesRegex(ExchangeFileError, "is it an output file"):
            read_input(self.output)
        self.write("solver_in.tmp", input_bytes()[:-1])
        with self.assertRaisesRegex(ExchangeFileError, "shorter than the 1208 bytes of the input"):
            read_input(self.input)

    def test_element_outside_the_nodes(self):
        self.write("solver_in.tmp", input_bytes(elements=[(1, 2, 3, 7, 5, 10)]))
        with self.assertRaisesRegex(ExchangeFileError, "outside 1 .. 9"):
            read_input(self.input)


if __name__ == "__main__":
    unittest.main()
