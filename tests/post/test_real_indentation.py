"""The indentation command on the shipped example run by the built `kestriva` (the test fails
when the program or the example is missing)."""
import csv
import os
import shutil
import subprocess
import tempfile
import unittest

import numpy as np
from vtkmodules.vtkCommonDataModel import VTK_QUAD, VTK_TRIANGLE

from post.kestriva_files import VISUAL_FIELDS
import file_checks
from real_runs import SOURCE, required, required_source, run_post

EXAMPLE = os.path.join(SOURCE, "examples", "indentation", "inp.dat")


def numbers(line):
    return [float(v) for v in line.split()]


class ShippedIndentationExample(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        program = required("KESTRIVA_EXE")
        cls.folder = tempfile.mkdtemp(prefix="post_example_")
        cls.addClassCleanup(shutil.rmtree, cls.folder)
        shutil.copy(required_source(EXAMPLE), cls.folder)
        cls.kestriva = subprocess.run([program], cwd=cls.folder, input="\n",
                                      capture_output=True, text=True, timeout=300)
        cls.post = run_post("indentation", cls.folder)

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def lines(self, name):
        with open(self.path(name)) as stream:
            return stream.read().splitlines()

    def stage_table(self):
        inp = self.lines("inp.dat")
        n_load = int(inp[32].split()[0])
        return [float(inp[33 + i].split()[0]) for i in range(n_load)]

    def test_command_prints_hardness_and_modulus(self):
        self.assertEqual(self.kestriva.returncode, 0, self.kestriva.stdout[-2000:])
        self.assertEqual(self.post.returncode, 0, self.post.stdout + self.post.stderr)
        self.assertIn("H/GPa", self.post.stdout)
        with open(self.path("oliver_pharr.csv"), newline="") as stream:
            table = list(csv.DictReader(stream))
        unloading = [i + 1 for i, d in enumerate(self.stage_table()) if d < 0]
        self.assertEqual([int(r["stage"]) for r in table], unloading)
        for record in table:
            self.assertEqual(record["status"], "fitted", self.post.stdout)
            self.assertGreater(float(record["H_GPa"]), 0.0)
            self.assertGreater(float(record["E_r_GPa"]), 0.0)

    def test_curve_holds_the_log_rows_in_order(self):
        log = self.lines("log.txt")
        start = next(i for i, line in enumerate(log) if line.strip().startswith("dH,")) + 1
        rows = [numbers(line) for line in log[start:] if len(line) == 84]
        with open(self.path("curve.csv"), newline="") as stream:
            table = list(csv.DictReader(stream))
        self.assertEqual(len(table), len(rows))
        for record, values in zip(table, rows):
            self.assertEqual(float(record["depth_mm"]), values[0])
            self.assertEqual(float(record["load_mN"]), -values[1])
            self.assertEqual(float(record["contact_area_mm2"]), values[3])
        # One extra line closes every unloading stage, repeating the end of the loading.
        ends = [i for i, r in enumerate(table) if r["branch"] == "end of unloading"]
        unloading = [i + 1 for i, d in enumerate(self.stage_table()) if d < 0]
        self.assertEqual([int(table[i]["stage"]) for i in ends], unloading)
        for i in ends:
            last_loading = max(k for k in range(i) if table[k]["branch"] == "loading")
            self.assertEqual(rows[i], rows[last_loading])
        self.assertNotIn("unassigned", {r["branch"] for r in table})

    def test_plot_is_a_png_of_sensible_size(self):
        width, height = file_checks.png_size(self.path("curve.png"))
        self.assertTrue(600 <= width <= 2000 and 400 <= height <= 1500, (width, height))

    def test_paraview_files_open_in_vtk(self):
        gr2d = self.lines("gr2d.txt")
        nn, ne, _ = (int(v) for v in gr2d[4].split())
        grid = file_checks.read_vtu(self.path("paraview", "grid.vtu"))
        self.assertEqual((grid.GetNumberOfPoints(), grid.GetNumberOfCells()), (nn, ne))
        self.assertEqual(set(file_checks.cells(grid)[0]), {VTK_QUAD})
        nodes = np.array([numbers(line)[1:3] for line in gr2d[5:5 + nn]])
        np.testing.assert_allclose(file_checks.points(grid)[:, :2], 1000.0 * nodes, rtol=1e-15)
        for stage in range(1, len(self.stage_table()) + 1):
            with self.subTest(stage=stage):
                values = np.array([numbers(line)
                                   for line in self.lines(f"visual_{stage}.tmp")[4:4 + nn]])
                result = file_checks.read_vtu(self.path("paraview", f"visual_{stage}.vtu"))
                self.assertEqual(result.GetNumberOfPoints(), nn)
                self.assertEqual(result.GetNumberOfCells(), 2 * ne)
                self.assertEqual(set(file_checks.cells(result)[0]), {VTK_TRIANGLE})
                np.testing.assert_array_equal(file_checks.points(result), values[:, :3])
                arrays = file_checks.point_arrays(result)
                self.assertEqual(sorted(arrays), sorted(VISUAL_FIELDS))
                np.testing.assert_array_equal(arrays["sigI_MPa"], values[:, 6])
        self.assertTrue(os.path.isfile(self.path("paraview", "stages.pvd")))


if __name__ == "__main__":
    unittest.main()
