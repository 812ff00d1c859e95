"""The indentation command on small runs written in the exact layouts of the program's files."""
import contextlib
import csv
import io
import math
import os
import shutil
import tempfile
import unittest
import unittest.mock
import xml.etree.ElementTree as ET

import numpy as np
import pandas as pd
from vtkmodules.vtkCommonDataModel import VTK_QUAD, VTK_TRIANGLE

from post.__main__ import main
from post.indentation import process_run
from post.kestriva_files import (VISUAL_FIELDS, classify_by_depth, classify_rows, read_inp,
                                 read_log)
from synthetic_run import PowerLawRun, SmallGrid, write_lines
import file_checks

# Loading 2 um; unloading that loses contact early; reloading to 3 um; unloading that uses all
# its steps.
STAGES = [0.002, -0.002, 0.001, -0.0004]


class RunFolder(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="post_")
        self.addCleanup(shutil.rmtree, self.folder)

    def process(self, **options):
        printed = io.StringIO()
        outcome = process_run(self.folder, echo=lambda text: printed.write(text + "\n"),
                              **options)
        return outcome, printed.getvalue()

    def path(self, *parts):
        return os.path.join(self.folder, *parts)


class SyntheticFileLayouts(RunFolder):
    """The synthetic files have the line lengths of the program's files."""

    def test_line_lengths(self):
        run, grid = PowerLawRun(STAGES, 10, 2), SmallGrid()
        log = run.log_lines()
        self.assertEqual([len(line) for line in log[:5]], [49, 49, 14, 49, 47])
        self.assertTrue(all(len(line) == 84 for line in log[5:-1]))
        gr2d = grid.gr2d_lines()
        nn = len(grid.nodes)
        self.assertEqual(len(gr2d[4]), 21)
        self.assertTrue(all(len(line) == 37 for line in gr2d[5:5 + nn]))
        self.assertTrue(all(len(line) == 41 for line in gr2d[5 + nn:]))
        visual = grid.visual_lines(1)
        self.assertTrue(all(len(line) == 17 * 13 for line in visual[4:4 + nn]))
        self.assertEqual(visual[4 + nn:6 + nn], [" 3 ", "     2    5    1"])
        self.assertEqual(visual[-6], " 3 1 ")
        self.assertEqual(visual[-1], " 1  3  2 ")


class LogStages(RunFolder):
    def test_stage_table_marks_every_line(self):
        run = PowerLawRun(STAGES, 10, 2)
        run.write(self.folder)
        notes = []
        rows = read_log(self.path("log.txt"), notes)
        stages = classify_rows(rows, read_inp(self.path("inp.dat")), notes)
        self.assertEqual(notes, [])
        self.assertEqual([(r.kind, r.stage, r.step) for r in rows],
                         [(kind, stage, step) for kind, stage, step, _ in run.expected])
        self.assertEqual([r.line for r in rows], list(range(6, 6 + len(rows))))
        # Stage 2 lost contact early, stage 4 used all of its kUnload * nStep steps.
        self.assertLess(len(stages[1].rows), 20)
        self.assertEqual(len(stages[3].rows), 20)
        self.assertEqual(stages[3].end_row.values, stages[2].rows[-1].values)

    def test_depth_alone_gives_the_same_branches(self):
        run = PowerLawRun(STAGES, 10, 2)
        run.write(self.folder)
        notes = []
        rows = read_log(self.path("log.txt"), notes)
        classify_by_depth(rows, notes)
        self.assertEqual([(r.kind, r.stage, r.step) for r in rows],
                         [(kind, stage, step) for kind, stage, step, _ in run.expected])

    def test_first_stage_unloading(self):
        # The extra line holds zeros and the stage loses contact in its first step.
        run = PowerLawRun([-0.001, 0.002], 4, 2)
        run.write(self.folder)
        notes = []
        rows = read_log(self.path("log.txt"), notes)
        classify_rows(rows, read_inp(self.path("inp.dat")), notes)
        self.assertEqual([(r.kind, r.stage) for r in rows[:2]],
                         [("unloading", 1), ("end of unloading", 1)])
        self.assertEqual(rows[1].values, (0.0,) * 6)
        outcome, printed = self.process()
        self.assertIn(1, outcome.refused)
        self.assertRegex(printed, r"1  not fitted: .*without load")


class WholeRun(RunFolder):
    def setUp(self):
        super().setUp()
        self.run = PowerLawRun(STAGES, 10, 2, unload_laws={2: (1.2, 1.5), 4: (2.0, 1.35)})
        self.grid = SmallGrid()
        self.run.write(self.folder)
        self.grid.write(self.folder, range(1, len(STAGES) + 1))

    def test_curve_csv_holds_the_log_in_order(self):
        self.process()
        with open(self.path("curve.csv"), newline="") as stream:
            table = list(csv.DictReader(stream))
        self.assertEqual(len(table), len(self.run.expected))
        for record, (kind, stage, step, values) in zip(table, self.run.expected):
            self.assertEqual(record["branch"], kind)
            self.assertEqual(int(record["stage"]), stage)
            self.assertEqual(record["step"], str(step) if step else "")
            d_h, p, ssr, f, si, ei = (float(f"{v:.5e}") for v in values)
            for column, value in (("depth_mm", d_h), ("depth_um", 1000.0 * d_h),
                                  ("load_mN", -p), ("contact_area_mm2", f),
                                  ("mean_contact_pressure_MPa", -ssr),
                                  ("mean_equivalent_stress_MPa", si),
                                  ("mean_equivalent_strain", ei)):
                self.assertAlmostEqual(float(record[column]), value,
                                       delta=1e-6 * abs(value) + 1e-300)

    def test_hardness_and_modulus_of_each_unloading_stage(self):
        outcome, printed = self.process()
        alpha = math.radians(self.run.alpha_deg)
        for stage in (2, 4):
            b, m, h_f = self.run.laws[stage]
            h_max, p_max = self.run.peaks[stage]
            s = b * m * (h_max - h_f) ** (m - 1.0)
            h_c = h_max - 0.72 * p_max / s
            area = math.pi * h_c ** 2 * math.tan(alpha) ** 2
            got = outcome.fits[stage]
            self.assertAlmostEqual(got.H / (p_max / area), 1.0, delta=1e-4)
            self.assertAlmostEqual(got.E_r / (math.sqrt(math.pi) * s / 2 / math.sqrt(area)),
                                   1.0, delta=1e-4)
        with open(self.path("oliver_pharr.csv"), newline="") as stream:
            table = list(csv.DictReader(stream))
        self.assertEqual([(r["stage"], r["status"]) for r in table],
                         [("2", "fitted"), ("4", "fitted")])
        self.assertAlmostEqual(float(table[1]["H_GPa"]) / outcome.fits[4].H, 1.0, delta=1e-9)
        self.assertIn("H/GPa", printed)

    def test_plot_is_a_png_of_sensible_size(self):
        self.process()
        width, height = file_checks.png_size(self.path("curve.png"))
        self.assertTrue(600 <= width <= 2000 and 400 <= height <= 1500, (width, height))

    def test_grid_opens_in_vtk(self):
        self.process()
        grid = file_checks.read_vtu(self.path("paraview", "grid.vtu"))
        types, corners = file_checks.cells(grid)
        self.assertEqual(types, [VTK_QUAD] * len(self.grid.elements))
        np.testing.assert_array_equal(corners + 1, [e[:4] for e in self.grid.elements])
        # In um, as the result files.
        np.testing.assert_allclose(file_checks.points(grid)[:, :2],
                                   1000.0 * np.array(self.grid.nodes), rtol=5e-6)
        np.testing.assert_array_equal(file_checks.point_arrays(grid)["code"], self.grid.codes)
        np.testing.assert_array_equal(file_checks.cell_arrays(grid)["mat"],
                                      [e[4] for e in self.grid.elements])

    def test_every_stage_opens_in_vtk_with_seventeen_arrays(self):
        outcome, _ = self.process()
        for stage in range(1, len(STAGES) + 1):
            with self.subTest(stage=stage):
                grid = file_checks.read_vtu(self.path("paraview", f"visual_{stage}.vtu"))
                values = np.array([[float(v) for v in line.split()]
                                   for line in self.grid.visual_lines(stage)[4:4 + 12]])
                self.assertEqual(grid.GetNumberOfPoints(), len(self.grid.nodes))
                types, triangles = file_checks.cells(grid)
                self.assertEqual(types, [VTK_TRIANGLE] * 2 * len(self.grid.elements))
                c1, c2, c3, c4 = self.grid.elements[0][:4]
                self.assertEqual((triangles[:2] + 1).tolist(), [[c2, c1, c3], [c3, c1, c4]])
                np.testing.assert_array_equal(file_checks.points(grid), values[:, :3])
                arrays = file_checks.point_arrays(grid)
                self.assertEqual(sorted(arrays), sorted(VISUAL_FIELDS))
                for k, name in enumerate(VISUAL_FIELDS):
                    np.testing.assert_array_equal(arrays[name], values[:, k])
                indenter = file_checks.read_vtu(self.path("paraview", f"indenter_{stage}.vtu"))
                self.assertEqual(indenter.GetNumberOfCells(), 1)
        collection = ET.parse(self.path("paraview", "stages.pvd")).getroot()
        files = [(d.get("timestep"), d.get("file")) for d in collection.iter("DataSet")]
        self.assertEqual(files[:2], [("1", "visual_1.vtu"), ("1", "indenter_1.vtu")])
        self.assertEqual(len(files), 2 * len(STAGES))
        self.assertEqual(outcome.notes, [])

    def test_overflowing_triangle_numbers_are_rebuilt_from_the_grid(self):
        lines = self.grid.visual_lines(1)
        lines[4 + len(self.grid.nodes) + 1] = "     2 ****    1"
        write_lines(self.path("visual_1.tmp"), lines)
        outcome, _ = self.process()
        _, triangles = file_checks.cells(file_checks.read_vtu(self.path("paraview",
                                                                     "visual_1.vtu")))
        self.assertEqual((triangles[0] + 1).tolist(), [2, 5, 1])
        self.assertTrue(any("overflow" in note for note in outcome.notes))


class UnsettledSteps(RunFolder):
    """A loading step that stopped at the iteration limit is followed in "log.txt" by a marker
    line; the readers skip it for the rows and carry it to curve.csv and the plot."""

    MARKER = " # unsettled step: Krit_Gs= 0.26446E-02  Krit_U= 0.19033E-01"
    # (stage, step) of the marked loading steps: inside stage 1 and the peak of stage 3, which
    # the closing line of stage 4 repeats.
    MARKED = {(1, 4), (3, 10)}

    def setUp(self):
        super().setUp()
        self.run = PowerLawRun(STAGES, 10, 2)
        self.run.write(self.folder)
        lines = self.run.log_lines()
        self.plain = lines
        marked = lines[:5]
        for line, (kind, stage, step, _) in zip(lines[5:-1], self.run.expected):
            marked.append(line)
            if kind == "loading" and (stage, step) in self.MARKED:
                marked.append(self.MARKER)
        self.marked = marked + lines[-1:]
        write_lines(self.path("log.txt"), self.marked)

    def expected_flags(self):
        return [kind != "unloading" and ((stage, step) in self.MARKED or
                                         (kind == "end of unloading" and stage == 4))
                for kind, stage, step, _ in self.run.expected]

    def test_readers_take_the_same_rows_and_flag_the_marked_ones(self):
        write_lines(self.path("plain.txt"), self.plain)
        plain = read_log(self.path("plain.txt"), [])
        for classify in ("stage table", "depth"):
            with self.subTest(classify=classify):
                notes = []
                rows = read_log(self.path("log.txt"), notes)
                if classify == "depth":
                    classify_by_depth(rows, notes)
                    notes = [n for n in notes if "inferred from the depth" not in n]
                else:
                    classify_rows(rows, read_inp(self.path("inp.dat")), notes)
                self.assertEqual(notes, [])
                self.assertEqual([(r.kind, r.stage, r.step) for r in rows],
                                 [(k, st, sp) for k, st, sp, _ in self.run.expected])
                self.assertEqual([r.values for r in rows], [r.values for r in plain])
                self.assertEqual([r.unsettled for r in rows], self.expected_flags())

    def test_common_table_tools_skip_the_marker(self):
        # NumPy and pandas (and gnuplot, spreadsheets told so) take "#" for a comment. pandas'
        # C parser reads a line holding only a comment after a blank as a row of NaN; its Python
        # parser skips it.
        table = np.loadtxt(self.marked[5:-1])
        np.testing.assert_array_equal(table, np.loadtxt(self.plain[5:-1]))

        def read_with_pandas(lines):
            return pd.read_csv(io.StringIO("\n".join(lines)), sep=r"\s+", comment="#",
                               engine="python", header=None).to_numpy()
        np.testing.assert_array_equal(read_with_pandas(self.marked[5:-1]), table)
        np.testing.assert_array_equal(read_with_pandas(self.plain[5:-1]), table)

    def test_curve_csv_column_note_and_plot(self):
        with unittest.mock.patch("post.curve.plt.close") as close:
            outcome, printed = self.process()
        with open(self.path("curve.csv"), newline="") as stream:
            table = list(csv.DictReader(stream))
        self.assertEqual([r["unsettled"] for r in table],
                         [str(int(flag)) for flag in self.expected_flags()])
        self.assertIn('2 step(s) of "log.txt" did not settle', printed)
        self.assertEqual(outcome.fits.keys(), {2, 4})
        # The plot marks the two steps where they lie on the curve.
        figure = close.call_args.args[0]
        crosses = [line for line in figure.axes[0].get_lines()
                   if line.get_label().startswith("unsettled step")]
        self.assertEqual(len(crosses), 1)
        marked = sorted((1000.0 * v[0], -v[1]) for k, st, sp, v in self.run.expected
                        if k == "loading" and (st, sp) in self.MARKED)
        np.testing.assert_allclose(sorted(zip(crosses[0].get_xdata(), crosses[0].get_ydata())),
                                   marked, rtol=1e-6)

    def test_settled_run_has_no_marks(self):
        write_lines(self.path("log.txt"), self.plain)
        with unittest.mock.patch("post.curve.plt.close") as close:
            _, printed = self.process()
        with open(self.path("curve.csv"), newline="") as stream:
            self.assertEqual({r["unsettled"] for r in csv.DictReader(stream)}, {"0"})
        self.assertNotIn("did not settle", printed)
        labels = [line.get_label() for line in close.call_args.args[0].axes[0].get_lines()]
        self.assertFalse(any(label.startswith("unsettled") for label in labels))


class CommandLine(RunFolder):
    def main(self, *args):
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            status = main(["indentation", *args])
        return status, printed.getvalue()

    def test_output_folder_and_cone_angle(self):
        PowerLawRun(STAGES, 10, 2).write(self.folder)
        out = self.path("results")
        status, printed = self.main(self.folder, "--out", out, "--alpha", "65")
        self.assertEqual(status, 0)
        self.assertIn("cone half-angle 65 deg", printed)
        self.assertEqual(sorted(os.listdir(out)),
                         ["curve.csv", "curve.png", "oliver_pharr.csv"])
        self.assertFalse(os.path.exists(self.path("curve.csv")))

    def test_nothing_to_read(self):
        self.assertEqual(self.main(self.folder)[0], 1)
        status, printed = self.main(self.path("absent"))
        self.assertEqual(status, 1)
        self.assertIn("is not a directory", printed)


class DamagedRuns(RunFolder):
    def test_run_stopped_in_an_unloading_stage(self):
        run, grid = PowerLawRun(STAGES, 10, 2), SmallGrid()
        run.write(self.folder)
        grid.write(self.folder, [1])
        lines = run.log_lines()[:5 + 10 + 6]
        lines.append(lines[-1][:40])         # a line cut short by the stop
        write_lines(self.path("log.txt"), lines)
        outcome, printed = self.process()
        self.assertEqual(len(outcome.rows), 16)
        self.assertIn(2, outcome.fits)        # six unloading points are enough to fit
        for text in ("line 22 is not a line of six values", "no closing line",
                     "ends in stage 2", '"visual_2.tmp" is missing'):
            self.assertIn(text, printed)
        for name in ("curve.csv", "curve.png", "oliver_pharr.csv", "paraview/grid.vtu",
                     "paraview/visual_1.vtu", "paraview/stages.pvd"):
            self.assertTrue(os.path.isfile(self.path(*name.split("/"))), name)

    def test_log_without_unloading_and_no_result_files(self):
        PowerLawRun([0.002, 0.001], 5, 2).write(self.folder)
        outcome, printed = self.process()
        self.assertIn("no unloading stage", printed)
        self.assertIn('"gr2d.txt" is missing', printed)
        self.assertFalse(os.path.exists(self.path("oliver_pharr.csv")))
        self.assertTrue(os.path.isfile(self.path("curve.png")))
        self.assertEqual(len(outcome.rows), 10)

    def test_without_run_description(self):
        run = PowerLawRun(STAGES, 10, 2)
        run.write(self.folder)
        os.remove(self.path("inp.dat"))
        outcome, printed = self.process()
        self.assertIn('"inp.dat" is missing', printed)
        self.assertIn("give --alpha", printed)
        self.assertEqual(outcome.fits, {})
        outcome, _ = self.process(alpha_deg=run.alpha_deg)
        self.assertEqual(sorted(outcome.fits), [2, 4])

    def test_result_files_cut_short(self):
        grid = SmallGrid()
        nn, nt = len(grid.nodes), 2 * len(grid.elements)
        PowerLawRun([0.002, -0.002, 0.001], 4, 2).write(self.folder)
        cases = {  # stage -> lines kept of its result file
            1: 4 + nn - 1,            # inside the node lines
            2: 4 + nn + 2 * nt - 1,   # inside the triangles
            3: 4 + nn + 2 * nt + 2,   # inside the indenter lines
        }
        gr2d = grid.gr2d_lines()
        write_lines(self.path("gr2d.txt"), gr2d[:-1])
        for stage, kept in cases.items():
            write_lines(self.path(f"visual_{stage}.tmp"), grid.visual_lines(stage)[:kept])
        outcome, printed = self.process()
        for text in (f'"gr2d.txt" ends at line {len(gr2d) - 1}',
                     f'"visual_1.tmp" ends at line {4 + nn - 1} inside the {nn} node lines',
                     f'"visual_2.tmp" ends at line {cases[2]} inside the {nt} triangles',
                     '"visual_3.tmp" ends before the indenter lines'):
            self.assertIn(text, printed)
        self.assertEqual([f for f in outcome.files if f.startswith("paraview")],
                         ["paraview/visual_3.vtu", "paraview/stages.pvd"])
        self.assertEqual(file_checks.read_vtu(self.path("paraview", "visual_3.vtu"))
                         .GetNumberOfCells(), nt)

    def test_empty_folder(self):
        outcome, printed = self.process()
        self.assertEqual(outcome.files, [])
        self.assertIn('"log.txt" is missing', printed)

    def test_short_run_description(self):
        lines = PowerLawRun(STAGES, 10, 2).inp_lines()
        write_lines(self.path("inp.dat"), lines[:35])
        with self.assertRaisesRegex(Exception, r'inp.dat ends at line 35; line 36'):
            read_inp(self.path("inp.dat"))

class ContactAtTheEdge(RunFolder):
    """A contact that reached the specimen's edge (Width 0.05 mm here) gives no hardness: the
    load is that of a specimen cut off at its edge.  The first unloading (peak contact radius
    5.6 um) is fitted, the second (61 um, the reload to 22 um) refused, in the post-processing
    and in a study's outputs, which count the loading stage and name it."""

    def setUp(self):
        super().setUp()
        PowerLawRun([0.002, -0.001, 0.02, -0.02], 10, 2).write(self.folder)

    def test_hardness_is_refused_and_the_study_flags_the_case(self):
        from study.worker import kestriva_outputs
        outcome, printed = self.process()
        self.assertEqual(sorted(outcome.fits), [2])
        self.assertIn("the contact reached the specimen's edge", outcome.refused[4])
        self.assertIn("Width 50 um", outcome.refused[4])
        with open(self.path("oliver_pharr.csv"), newline="") as stream:
            table = list(csv.DictReader(stream))
        self.assertTrue(table[1]["status"].startswith("not fitted: the contact reached the "
                                                       "specimen's edge"), table[1])
        self.assertEqual(table[1]["H_GPa"], "")
        outputs, notes = kestriva_outputs(__import__("pathlib").Path(self.folder))
        self.assertEqual(outputs["contact_at_edge"], 1)
        self.assertTrue(math.isnan(outputs["H_GPa.4"]))
        self.assertGreater(outputs["H_GPa.2"], 0.0)
        self.assertIn("stage 3: the contact reached the specimen's edge (Width 50 um)", notes)


if __name__ == "__main__":
    unittest.main()
