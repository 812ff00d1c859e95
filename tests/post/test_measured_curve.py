"""The reader of measured load-depth records: one record written in the layouts instruments
export reads back to the same depths, loads and times; the segments, cycles, drift and branches
of records made from known laws; bad records stop with the file and the item named and nothing
written."""
import contextlib
import io
import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

import numpy as np

import synthetic_record as sr
from post import measured_curve
from post.__main__ import main as post_command
from post.curve_reduction import reduce_record
from post.curve_segments import dissect, left_out, window_points

TOP = pathlib.Path(__file__).resolve().parents[2]


def _fixed(value, digits, comma=False):
    text = f"{value:.{digits}f}"
    return text.replace(".", ",") if comma else text


# The record of the layout table: time (s), depth (nm) and load (mN) as written, the depth to
# 0.001 nm and the load to 0.01 uN in every unit used below.
_TRUE = sr.truth(sr.ONE_CYCLE, rate_hz=0.5)
TIME = _TRUE.time
DEPTH = np.round(_TRUE.depth, 3)
LOAD = np.round(_TRUE.load, 5)


def _rows(columns, separator, comma=False):
    """Data lines of the columns: (values, digits) pairs."""
    return [separator.join(_fixed(values[k], digits, comma) for values, digits in columns)
            for k in range(len(TIME))]


METADATA = ["Indentation record", "Operator:\tA. N. Other", "Tip:\tcone 70.3°",
            "Date:\t2026-12-15", ""]

# name, lines of the file, encoding, reader arguments, whether the time is read
LAYOUTS = (
    ("comma, units in names", ["depth_nm,load_mN"]
     + _rows(((DEPTH, 3), (LOAD, 5)), ","), "utf-8", {}, False),
    ("semicolon, decimal comma, quoted names", ['"Time (s)";"Depth (nm)";"Load (mN)"']
     + _rows(((TIME, 1), (DEPTH, 3), (LOAD, 5)), ";", comma=True), "utf-8", {}, True),
    ("instrument: metadata block, tab, uN", METADATA + ["Time (s)\tDepth (nm)\tLoad (µN)"]
     + _rows(((TIME, 1), (DEPTH, 3), (LOAD * 1e3, 2)), "\t"), "utf-8", {}, True),
    ("the same in Latin-1", METADATA + ["Time (s)\tDepth (nm)\tLoad (µN)"]
     + _rows(((TIME, 1), (DEPTH, 3), (LOAD * 1e3, 2)), "\t"), "latin-1", {}, True),
    ("comma with a byte-order mark, square brackets",
     ["\ufeffDisplacement [nm],Force [uN]"] + _rows(((DEPTH, 3), (LOAD * 1e3, 2)), ","),
     "utf-8", {}, False),
    ("blanks, a units row under the names", ["  Time    Depth     Load", "  s       nm        uN"]
     + ["  " + r for r in _rows(((TIME, 1), (DEPTH, 3), (LOAD * 1e3, 2)), "   ")], "utf-8",
     {}, True),
    ("blanks, names with units in um", ["Depth (um)   Force (mN)"]
     + _rows(((DEPTH / 1e3, 6), (LOAD, 5)), "  "), "utf-8", {}, False),
    ("blanks, decimal comma", ["Depth (nm) Load (mN)"]
     + _rows(((DEPTH, 3), (LOAD, 5)), " ", comma=True), "utf-8", {}, False),
    ("no names: columns by number, units given", _rows(((LOAD, 5), (DEPTH, 3)), "\t"),
     "utf-8", {"depth": 2, "load": "1", "depth_unit": "nm", "load_unit": "mN"}, False),
    ("names given in another case and blanks", ["Raw depth (nm),Depth (nm),Load (mN)"]
     + _rows(((DEPTH + 7.0, 3), (DEPTH, 3), (LOAD, 5)), ","), "utf-8",
     {"depth": " DEPTH ", "load": "load(mN)"}, False),
    ("mm and N, load before depth", ["Load (N),Depth (mm)"]
     + _rows(((LOAD / 1e3, 8), (DEPTH / 1e6, 9)), ","), "utf-8", {}, False),
    ("skip: numbers in the header block", ["calibration", "1 2 3", "4 5 6", "7 8 9",
                                           "Depth (nm)\tLoad (mN)"]
     + _rows(((DEPTH, 3), (LOAD, 5)), "\t"), "utf-8", {"skip": 4}, False),
)


class Layouts(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="measured_")
        self.addCleanup(self.folder.cleanup)

    def test_every_layout_reads_to_the_same_depths_loads_and_times(self):
        for name, lines, encoding, arguments, timed in LAYOUTS:
            with self.subTest(layout=name):
                path = pathlib.Path(self.folder.name) / "record.txt"
                path.write_bytes(("\n".join(lines) + "\n").encode(encoding))
                record = measured_curve.read(path, **arguments)
                np.testing.assert_allclose(record.depth, DEPTH, rtol=0, atol=1e-6)
                np.testing.assert_allclose(record.load, LOAD, rtol=0, atol=1e-8)
                if timed:
                    np.testing.assert_allclose(record.time, TIME, rtol=0, atol=1e-9)
                else:
                    self.assertIsNone(record.time)
                first = len(lines) - len(TIME) + 1
                self.assertEqual(int(record.lines[0]), first)

    def test_names_and_units_are_split(self):
        cases = (("Depth (nm)", ("Depth", "nm")), ("Load [uN]", ("Load", "uN")),
                 ("depth_nm", ("depth", "nm")), ("Depth", ("Depth", "")),
                 ('"Load (µN)"', ("Load", "µN")), ("max_depth", ("max_depth", "")))
        for name, parts in cases:
            self.assertEqual(measured_curve.split_name(name), parts, name)
        self.assertEqual(measured_curve.name_key(" Max Depth [nm] "), "maxdepth")


class Segments(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="segments_")
        self.addCleanup(self.folder.cleanup)

    def write(self, true, depth, load, timed=True):
        path = pathlib.Path(self.folder.name) / "record.txt"
        head = "Time (s)\tDepth (nm)\tLoad (mN)" if timed else "Depth (nm)\tLoad (mN)"
        columns = (true.time, depth, load) if timed else (depth, load)
        rows = np.column_stack(columns)
        np.savetxt(path, rows, fmt="%.6f", delimiter="\t", header=head, comments="")
        return measured_curve.read(path)

    def test_holds_drift_and_branches_of_a_noisy_record(self):
        true = sr.truth(sr.ONE_CYCLE, rate_hz=10.0)
        depth, load = sr.measured(true, drift=0.05, offset=5.0, load_noise=0.01,
                                  depth_noise=0.3)
        curve = reduce_record(self.write(true, depth, load), points=40, drift="hold",
                              offset=5.0)
        self.assertEqual([p.kind for p in curve.parts], true.kinds)
        width = window_points(len(true.time))
        starts = [int(np.argmax(true.phases == k)) for k in range(len(true.kinds))]
        for part, start in zip(curve.parts, starts):
            self.assertLessEqual(abs(part.first - start), width // 2, (part, start))
        # The drift is measured over the hold at a tenth of the load: 0.05 nm/s.
        self.assertLess(abs(curve.drift.rate - 0.05), 4.0 * curve.drift.error)
        self.assertLess(abs(curve.drift.rate - 0.05), 0.01)
        self.assertEqual([round(level, 1) for _, level, _, _ in curve.holds], [16.0, 1.6])
        loading, unloading = curve.branches
        self.assertEqual((loading.name, unloading.name), ("loading", "unloading"))
        self.assertLessEqual(len(loading.depth), 40)
        self.assertEqual(int(loading.counts.sum()), loading.measured)
        self.assertEqual(loading.measured, sum(p.points for p in curve.parts
                                               if p.kind == "loading"))
        # Drift and offset removed, each bin lies on the laws that made the record.
        np.testing.assert_allclose(loading.load, sr.K * loading.depth ** 2, rtol=0,
                                   atol=0.02 * sr.P_TOP)
        h_m = float(sr.loading_depth(sr.P_TOP))
        h_f = 0.6 * h_m
        law = sr.P_TOP * np.clip((unloading.depth - h_f) / (h_m - h_f), 0, 1) ** 1.5
        np.testing.assert_allclose(unloading.load, law, rtol=0, atol=0.02 * sr.P_TOP)
        self.assertTrue(np.all(np.diff(unloading.depth) < 0))

    def test_cycles_are_told_apart_with_and_without_time(self):
        true = sr.truth(sr.TWO_CYCLES, rate_hz=10.0)
        depth, load = sr.measured(true, load_noise=0.01, depth_noise=0.3)
        for timed in (True, False):
            with self.subTest(timed=timed):
                curve = reduce_record(self.write(true, depth, load, timed))
                self.assertEqual(curve.cycles, 2)
                self.assertEqual([b.name for b in curve.branches],
                                 ["loading 1", "unloading 1", "loading 2", "unloading 2"])
                self.assertEqual(curve.drift.rate, 0.0)
                top = [float(b.load.max()) for b in curve.branches]
                self.assertAlmostEqual(top[0], 0.5 * sr.P_TOP, delta=0.03 * sr.P_TOP)
                self.assertAlmostEqual(top[2], sr.P_TOP, delta=0.03 * sr.P_TOP)

    def test_a_given_drift_rate_is_removed_with_the_time(self):
        true = sr.truth(sr.ONE_CYCLE, rate_hz=2.0)
        depth, load = sr.measured(true, drift=0.2)
        curve = reduce_record(self.write(true, depth, load), points=1000, drift=0.2)
        self.assertEqual(curve.drift.rate, 0.2)
        # Without the correction the depth would lie up to 0.2 nm/s * 85 s = 17 nm too deep.
        loading, unloading = curve.branches
        np.testing.assert_allclose(loading.load, sr.K * loading.depth ** 2, atol=1e-4)
        h_m = float(sr.loading_depth(sr.P_TOP))
        np.testing.assert_allclose(
            unloading.depth, sr.elastic_depth(unloading.load, h_m, sr.P_TOP), atol=1e-5)

    def test_a_record_of_100000_points(self):
        true = sr.truth(sr.ONE_CYCLE, rate_hz=100000 / 90.0)
        self.assertGreaterEqual(len(true.time), 100000)
        depth, load = sr.measured(true, drift=0.05, load_noise=0.01, depth_noise=0.3)
        curve = reduce_record(self.write(true, depth, load), drift="hold")
        self.assertEqual([p.kind for p in curve.parts], true.kinds)
        self.assertAlmostEqual(curve.drift.rate, 0.05, delta=0.002)
        self.assertEqual([len(b.depth) for b in curve.branches], [50, 50])


OVERSHOOT = ((30.0, 1.0), (1.5, 0.9), (10.0, 0.9), (15.0, 0.1), (30.0, 0.1), (5.0, 0.0))
# Records at 10 points per second with their segments (kind, first, stop) and the points left
# out by reason, from the way they are made: a hold phase's first point is the load the ramp
# reached (the kink, the ramp's last point) and the ramp after a hold starts from the hold's
# load (the kink, the ramp's first point); the peak sample is the loading's last point, and
# the unloading starts from it.
EDGES = (
    ("load control: holds at the peak and at a tenth of it", sr.truth(sr.ONE_CYCLE),
     [("loading", 0, 301), ("hold", 301, 400), ("unloading", 400, 551), ("hold", 551, 850),
      ("unloading", 850, 900)], {"hold": 99, "drift hold": 299}),
    ("load control: 15 nm of creep over the hold at the peak",
     sr.truth(sr.ONE_CYCLE, creep=15.0),
     [("loading", 0, 301), ("hold", 301, 400), ("unloading", 400, 551), ("hold", 551, 850),
      ("unloading", 850, 900)], {"hold": 99, "drift hold": 299}),
    ("load control: two cycles, a peak and a valley written once", sr.truth(sr.TWO_CYCLES),
     [("loading", 0, 151), ("unloading", 151, 251), ("loading", 251, 451),
      ("unloading", 451, 600)], {}),
    ("load control: an overshoot of the load before the hold", sr.truth(OVERSHOOT),
     [("loading", 0, 301), ("turn", 301, 316), ("hold", 316, 415), ("unloading", 415, 566),
      ("hold", 566, 865), ("unloading", 865, 915)],
     {"hold": 99, "drift hold": 299, "turn of the load": 15}),
    ("depth control: 5 nm/s to 300 nm, 10 nm/s back, retracted 5 s after lift-off",
     sr.depth_controlled(), [("loading", 0, 601), ("unloading", 601, 721)],
     {"after lift-off": 50}),
    ("depth control after an approach of 3 s", sr.depth_controlled(approach_s=3.0),
     [("loading", 30, 631), ("unloading", 631, 751)],
     {"before the first contact": 30, "after lift-off": 50}),
)


def _record(true, depth, load, timed=True):
    """The record as the reader returns it, without a file."""
    return measured_curve.Record("record.txt", depth, load, true.time if timed else None,
                                 np.arange(len(depth)) + 2)


class SegmentEdges(unittest.TestCase):
    """Holds where the load stays and the depth moves slowly, edges at the kinks of the load,
    turns at its extremes, and every point out of the branches counted with its reason."""

    def check_counts(self, curve, count):
        """The points left out, by reason, add up to every point in no branch."""
        taken = np.unique(np.concatenate([b.indices for b in curve.branches]))
        self.assertEqual(sum(curve.left_out.values()), count - len(taken), curve.left_out)
        for branch in curve.branches:
            self.assertEqual(len(branch.indices), branch.measured)

    def test_edges_and_left_out_points_of_noise_free_records(self):
        for name, true, parts, dropped in EDGES:
            for timed in (True, False):
                with self.subTest(record=name, timed=timed):
                    curve = reduce_record(_record(true, true.depth, true.load, timed))
                    self.assertEqual([(p.kind, p.first, p.stop) for p in curve.parts], parts)
                    self.assertEqual(curve.left_out, dropped)
                    self.check_counts(curve, len(true.time))

    def test_one_percent_noise_splits_no_branch(self):
        for name, true, parts, _ in EDGES:
            for seed in (1, 2, 3):
                with self.subTest(record=name, seed=seed):
                    depth, load = sr.measured(true, drift=0.05, load_noise=0.01,
                                              depth_noise=0.01 * float(true.depth.max()),
                                              seed=seed)
                    curve = reduce_record(_record(true, depth, load))
                    self.assertEqual([p.kind for p in curve.parts], [p[0] for p in parts])
                    self.check_counts(curve, len(true.time))
                    if "overshoot" in name:
                        continue
                    # Edges at the kinks within a few points, far inside the rate's window.
                    for part, (_, first, stop) in zip(curve.parts, parts):
                        self.assertLessEqual(abs(part.first - first), 6, (part, first))
                        self.assertLessEqual(abs(part.stop - stop), 6, (part, stop))

    def test_the_peak_sample_written_once_is_in_both_branches(self):
        true = sr.depth_controlled()
        for noise in (0.0, 0.01):
            with self.subTest(load_noise=noise):
                depth, load = sr.measured(true, load_noise=noise, depth_noise=3.0 * noise)
                curve = reduce_record(_record(true, depth, load))
                loading, unloading = curve.branches
                peak = int(np.argmax(load))
                self.assertEqual((int(loading.indices[-1]), int(unloading.indices[0])),
                                 (peak, peak))
                if noise == 0.0:
                    self.assertEqual(float(depth[loading.indices].max()), 300.0)

    def test_a_constant_depth_rate_keeps_every_point_in_contact(self):
        # P = K h² at 5 nm/s: the load rate at 1 nm is 1/600 of the rate at 300 nm.
        true = sr.depth_controlled()
        for name, depth in (("depth", true.depth), ("no depth", None)):
            parts = dissect("record.txt", true.load, true.time, depth).parts
            holds = sum(p.points for p in parts if p.kind == "hold")
            with self.subTest(name):
                if depth is None:
                    # The load alone cannot tell the slow start of the loading from a hold.
                    self.assertGreater(holds, 100)
                else:
                    self.assertEqual(holds, 0)

    def test_the_command_prints_the_points_left_out(self):
        cases = ((sr.truth(sr.ONE_CYCLE),
                  "Left out of the branches: 398 points (hold 99, drift hold 299)"),
                 (sr.depth_controlled(approach_s=3.0), "Left out of the branches: 80 points "
                  "(before the first contact 30, after lift-off 50)"),
                 (sr.truth(sr.TWO_CYCLES), "Left out of the branches: none"))
        with tempfile.TemporaryDirectory(prefix="left_out_") as folder:
            path = pathlib.Path(folder) / "record.txt"
            for true, line in cases:
                with self.subTest(line):
                    np.savetxt(path, np.column_stack((true.time, true.depth, true.load)),
                               fmt="%.6f", delimiter="\t", comments="",
                               header="Time (s)\tDepth (nm)\tLoad (mN)")
                    printed = io.StringIO()
                    with contextlib.redirect_stdout(printed):
                        self.assertEqual(post_command(["curve", str(path)]), 0)
                    self.assertIn(line + "\n", printed.getvalue())


class InstrumentExample(unittest.TestCase):
    def test_the_shipped_record_gives_its_drift_and_holds(self):
        # Made with a drift of 0.05 nm/s, a hold at the largest load and one at a tenth of it.
        record = measured_curve.read(TOP / "examples" / "fit" / "instrument.txt")
        self.assertEqual(len(record.depth), 2360)
        self.assertEqual((record.columns["load"].unit, record.separator), ("µN", "tab"))
        curve = reduce_record(record, drift="hold", offset=6.0)
        self.assertEqual([p.kind for p in curve.parts],
                         ["loading", "hold", "unloading", "hold", "unloading"])
        self.assertAlmostEqual(curve.drift.rate, 0.05, delta=3.0 * curve.drift.error)
        loading = curve.branches[0]
        self.assertAlmostEqual(float(loading.depth[0]), 0.0, delta=1.0)


class SparseExample(unittest.TestCase):
    def test_both_branches_of_the_shipped_sparse_record_reach_its_peak(self):
        # 40 loading steps to 15 mN and 30 unloading steps to lift-off, the peak written once.
        record = measured_curve.read(TOP / "examples" / "fit" / "measured.csv")
        peak = int(np.argmax(record.load))
        self.assertEqual(peak, 39)
        curve = reduce_record(record)
        loading, unloading = curve.branches
        self.assertIn(peak, loading.indices)
        self.assertIn(peak, unloading.indices)
        self.assertEqual((loading.measured, unloading.measured, curve.left_out), (40, 31, {}))


class BadRecords(unittest.TestCase):
    """The command stops with a message naming the file and the item, and writes nothing."""

    def setUp(self):
        temporary = tempfile.TemporaryDirectory(prefix="bad_curve_")
        self.addCleanup(temporary.cleanup)
        self.folder = pathlib.Path(temporary.name)

    def command(self, text, *arguments):
        """Exit status and error output of the curve command on a file of the text."""
        path = self.folder / "record.txt"
        path.write_text(text, encoding="utf-8")
        out = self.folder / "reduced.csv"
        errors = io.StringIO()
        with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(errors):
            status = post_command(["curve", str(path), "--out", str(out), *arguments])
        self.assertFalse(out.exists())
        return status, errors.getvalue()

    def test_bad_records(self):
        ramp = np.linspace(0.0, 1.0, 40)
        short = sr.truth(((30.0, 1.0), (15.0, 0.1), (3.0, 0.1), (5.0, 0.0)), rate_hz=10.0)

        def table(head, depth, load, time=None):
            columns = [depth, load] if time is None else [time, depth, load]
            return head + "\n" + "\n".join("\t".join(f"{v:.6f}" for v in row)
                                           for row in zip(*columns)) + "\n"

        cases = (
            ("no loading branch", table("Depth (nm)\tLoad (mN)", 300 - 100 * ramp,
                                        10 - 10 * ramp), (), ["record.txt", "no loading"]),
            ("every load <= 0", table("Depth (nm)\tLoad (mN)", 300 * ramp, -ramp), (),
             ["record.txt", "every load is zero or negative"]),
            ("one point of load", table("Depth (nm)\tLoad (mN)", 300 * ramp,
                                        np.where(ramp < 1.0, 0.0, 10.0)), (),
             ["record.txt", "2 data points in contact", "at least 3"]),
            ("column not found", table("Depth (nm)\tLoad (mN)", 300 * ramp, 10 * ramp),
             ("--depth", "Tiefe"), ["record.txt", "'Tiefe'", "'Depth (nm)'", "'Load (mN)'"]),
            ("no depth column by name", table("h\tP (mN)", 300 * ramp, 10 * ramp), (),
             ["record.txt", "no depth column", "'h'", "'P (mN)'"]),
            ("unknown unit", table("Depth (furlong)\tLoad (mN)", 300 * ramp, 10 * ramp), (),
             ["record.txt", "depth column", "'Depth (furlong)'", "unknown unit 'furlong'"]),
            ("no unit", table("Depth\tLoad (mN)", 300 * ramp, 10 * ramp), (),
             ["record.txt", "unit of the depth column 'Depth'", "--depth-unit"]),
            ("drift hold too short", table("Time (s)\tDepth (nm)\tLoad (mN)", short.depth,
                                           short.load, short.time), ("--drift", "hold"),
             ["record.txt", "the drift hold (data points", "at least 20 are needed"]),
            ("drift without time", table("Depth (nm)\tLoad (mN)", short.depth, short.load),
             ("--drift", "hold"), ["record.txt", "time column"]),
            ("not a number", table("Depth (nm)\tLoad (mN)", 300 * ramp, 10 * ramp)
             + "12.5\tn/a\n", (), ["record.txt", "line 42", "column 2", "n/a"]),
        )
        for name, text, arguments, words in cases:
            with self.subTest(case=name):
                status, errors = self.command(text, *arguments)
                self.assertEqual(status, 1, errors)
                for word in words:
                    self.assertIn(word, errors)

    def test_the_program_exits_with_the_status(self):
        path = self.folder / "record.txt"
        path.write_text("Depth (nm)\tLoad (mN)\n" + "1\t-1\n" * 5)
        done = subprocess.run([sys.executable, "-m", "post", "curve", str(path)], cwd=TOP,
                              capture_output=True, text=True,
                              env=dict(os.environ, PYTHONPATH=str(TOP)), timeout=120)
        self.assertEqual(done.returncode, 1, done.stdout)
        self.assertIn("record.txt: every load is zero or negative", done.stderr)

    def test_a_good_record_is_written(self):
        ramp = np.linspace(0.0, 1.0, 40)
        text = "Depth (nm),Load (mN)\n" + "\n".join(
            f"{h:.4f},{p:.6f}" for h, p in zip(np.concatenate((300 * ramp, 300 - 100 * ramp)),
                                                np.concatenate((10 * ramp, 10 - 10 * ramp))))
        path = self.folder / "record.txt"
        path.write_text(text)
        out = self.folder / "reduced.csv"
        printed = io.StringIO()
        with contextlib.redirect_stdout(printed):
            status = post_command(["curve", str(path), "--out", str(out), "--points", "10"])
        self.assertEqual(status, 0)
        lines = out.read_text().splitlines()
        self.assertEqual(lines[0], "branch,depth_nm,load_mN,points")
        self.assertEqual(sum(1 for line in lines if line.startswith("loading,")), 10)
        self.assertIn("'Depth (nm)' in nm", printed.getvalue())


if __name__ == "__main__":
    unittest.main()
