"""Readers of the run files. The run description is read as the program reads it. Grid and result
files of grids beyond 9 999 nodes: the program widens an integer column for the whole file when
the grid's numbers outgrow it; files of older versions hold asterisks there. The readers take
both."""
import os
import shutil
import tempfile
import unittest

import pathlib

import numpy as np

from post import inpdat
from post.kestriva_files import RunFileError, read_gr2d, read_inp, read_visual
from synthetic_run import ASTERISKS, GRID_TITLE, SmallGrid, e_fields, write_lines


EXAMPLE_INP = pathlib.Path(__file__).resolve().parents[2] / "examples" / "indentation" / "inp.dat"


class RunDescription(unittest.TestCase):
    """The post-processing reads "inp.dat" as the program does: value lines end at a blank, a
    tab, a comma or a slash, and reals may carry a D exponent."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="inp_")
        self.addCleanup(shutil.rmtree, self.dir)

    def write(self, lines):
        path = os.path.join(self.dir, "inp.dat")
        with open(path, "w", encoding="latin-1") as stream:
            stream.write("\n".join(lines) + "\n")
        return path

    def test_separators_and_exponents_as_the_program_reads_them(self):
        lines = EXAMPLE_INP.read_text(encoding="latin-1").splitlines()
        lines[15] = "70.3/half-angle"
        lines[32] = "4,5,\t4/ nLoad nStep kUnload"
        lines[33] = "3.0D-4, load"
        run = read_inp(self.write(lines))
        self.assertEqual((run.alpha_deg, run.n_step, run.k_unload), (70.3, 5, 4))
        self.assertEqual(run.d_load, [0.0003, -0.00015, 0.0003, -0.00045])
        values = inpdat.read(EXAMPLE_INP)
        self.assertEqual(run.d_load, [values[f"dLoad.{i}"] for i in range(1, 5)])

    def test_a_bad_stage_line_is_named(self):
        lines = EXAMPLE_INP.read_text(encoding="latin-1").splitlines()
        lines[32] = "4 five 4"
        with self.assertRaisesRegex(RunFileError, r"inp.dat, line 33: expected three integers"):
            read_inp(self.write(lines))


def width(largest, default):
    return max(default, len(str(largest)))


def int_field(value, w, stars_beyond=None):
    """Iw; with stars_beyond, a value above it is written as w asterisks (older files)."""
    if stars_beyond is not None and value > stars_beyond:
        return "*" * w
    return f"{value:{w}d}"


def gr2d_lines(grid, widen):
    nn, ne = len(grid.nodes), len(grid.elements)
    n_pov = sum(code != 0 for code in grid.codes)
    node_w = width(nn, 4) if widen else 4
    stars = None if widen else 10 ** node_w - 1
    lines = [ASTERISKS, GRID_TITLE, " synthetic grid", ASTERISKS,
             "".join(" " + int_field(v, width(v, 6)) for v in (nn, ne, n_pov))]
    for number, ((x, y), code) in enumerate(zip(grid.nodes, grid.codes), start=1):
        lines.append(" " + int_field(number, node_w, stars) + e_fields((x, y), 13, 6)
                     + f" {code:3d}")
    corner_w = width(nn, 6)
    for number, element in enumerate(grid.elements, start=1):
        lines.append(" " + int_field(number, width(ne, 5))
                     + "".join(" " + int_field(v, corner_w) for v in element[:4])
                     + f" {element[4]:6d}")
    return lines


def visual_lines(grid, widen):
    nn, nt = len(grid.nodes), 2 * len(grid.elements)
    lines = grid.visual_lines(1)
    lines[3] = f" {int_field(nn, width(nn, 5))} {int_field(nt, width(nt, 5))}"
    w = width(nn, 4) if widen else 4
    stars = None if widen else 9999
    at = 4 + nn
    for c1, c2, c3, c4, _ in grid.elements:
        for triangle in ((c2, c1, c3), (c3, c1, c4)):
            lines[at + 1] = " " + "".join(" " + int_field(n, w, stars) for n in triangle)
            at += 2
    return lines


class LargeGrids(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="post_large_")
        self.grid = SmallGrid(nx=3400, m=3)   # 10 200 nodes
        self.assertGreater(len(self.grid.nodes), 9999)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def expected_triangles(self):
        return np.array([t for c1, c2, c3, c4, _ in self.grid.elements
                         for t in ((c2, c1, c3), (c3, c1, c4))])

    def test_widened_and_older_files(self):
        for widen in (True, False):
            with self.subTest(widened=widen):
                write_lines(self.path("gr2d.txt"), gr2d_lines(self.grid, widen))
                write_lines(self.path("visual_1.tmp"), visual_lines(self.grid, widen))
                if widen:
                    with open(self.path("visual_1.tmp")) as stream:
                        self.assertNotIn("*", stream.read())
                grid = read_gr2d(self.path("gr2d.txt"))
                np.testing.assert_allclose(grid.xy, np.array(self.grid.nodes), rtol=5e-6, atol=1e-12)
                np.testing.assert_array_equal(grid.corners,
                                              np.array([e[:4] for e in self.grid.elements]))
                notes = []
                visual = read_visual(self.path("visual_1.tmp"), notes)
                expected = self.expected_triangles()
                if widen:
                    np.testing.assert_array_equal(visual.triangles, expected)
                    self.assertEqual(notes, [])
                else:
                    np.testing.assert_array_equal(visual.triangles,
                                                  np.where(expected > 9999, 0, expected))
                    self.assertTrue(any("overflow" in note for note in notes))
                self.assertEqual(visual.values.shape, (len(self.grid.nodes), 17))
                self.assertEqual(visual.indenter.shape, (3, 9))

    def test_a_line_with_a_field_missing_is_named(self):
        lines = gr2d_lines(self.grid, True)
        lines[5 + 10] = lines[5 + 10].rsplit(" ", 1)[0].rstrip()
        write_lines(self.path("gr2d.txt"), lines)
        with self.assertRaisesRegex(Exception, r'"gr2d.txt" line 16 is not a node line'):
            read_gr2d(self.path("gr2d.txt"))


if __name__ == "__main__":
    unittest.main()
