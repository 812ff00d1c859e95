"""Hostile records for the reader of measured load-depth records (`python3 -m post curve`): every
case either stops with a message naming the file and, where one line is at fault, its line in
the file, or reads to the numbers the file holds; an earlier reduced curve in the output place
and the record itself are left byte for byte as they were."""
import contextlib
import io
import pathlib
import tempfile
import unittest

import numpy as np

from post.__main__ import main as post_command

TOP = pathlib.Path(__file__).resolve().parents[2]
INSTRUMENT = (TOP / "examples" / "fit" / "instrument.txt").read_bytes()
# The instrument record: a metadata block of 8 lines, the names on line 9, data from line 10.
HEAD, DATA = INSTRUMENT.split(b"\n")[:9], INSTRUMENT.split(b"\n")[9:]
FIRST_DATA = 10
EARLIER = b"branch,depth_nm,load_mN,points\nloading,1,2,3\n"


def record(data=None, head=None):
    return b"\n".join((HEAD if head is None else head) + (DATA if data is None else data))


def in_cell(line, column, text):
    """The data line with text put into the middle of its cell `column` (from 0)."""
    cells = line.split(b"\t")
    cell = cells[column]
    cells[column] = cell[:2] + text + cell[2:]
    return b"\t".join(cells)


def edited(index, change):
    """The data lines with line `index` (from 0) changed."""
    lines = list(DATA)
    lines[index] = change(lines[index])
    return lines


def decimal_comma(lines, every=1):
    return [line.replace(b".", b",") if k % every == 0 else line
            for k, line in enumerate(lines)]


def quoted_csv():
    names = b'"Time (s)","Depth (nm)","Load (\xc2\xb5N)"'
    rows = [b",".join(b'"' + cell.replace(b".", b",") + b'"' for cell in line.split(b"\t"))
            for line in DATA if line.strip()]
    return b"\n".join([names] + rows)


TEXT = record().decode("utf-8")

# (case, file bytes, arguments, words of the message or None for a record that reads,
#  expected number of points when it reads)
CASES = (
    ("NUL in a load", record(edited(490, lambda l: in_cell(l, 2, b"\x00"))), (),
     ["record.txt, line 500", "control character (U+0000 NUL)"], None),
    ("NUL in a time", record(edited(491, lambda l: in_cell(l, 0, b"\x00"))), (),
     ["record.txt, line 501", "control character (U+0000 NUL)"], None),
    ("another control byte in a depth", record(edited(7, lambda l: in_cell(l, 1, b"\x07"))),
     (), ["record.txt, line 17", "control character (U+0007)"], None),
    ("decimal comma and point alternating", record(decimal_comma(DATA, every=2)), (),
     [f"record.txt, line {FIRST_DATA + 1}", "decimal point", f"those of line {FIRST_DATA} with a "
      "decimal comma", "mixes decimal"],
     None),
    ("decimal comma from the middle on",
     record(DATA[:1000] + decimal_comma(DATA[1000:])), (),
     [f"record.txt, line {FIRST_DATA + 1000}", "mixes decimal marks"], None),
    ("quoted decimal-comma numbers in a CSV", quoted_csv(), (), None, 2360),
    ("two data lines", record(DATA[:2]), (),
     ["record.txt", "only 2 line(s) of numbers", "at least 5 points"], None),
    ("a metadata line of 200 kB", record(head=[b'Comment: "' + b"x" * 200000] + HEAD), (),
     None, 2360),
    ("UTF-16 with its byte-order mark", TEXT.encode("utf-16"), (), None, 2360),
    ("UTF-16 without a byte-order mark", TEXT.encode("utf-16-le"), (),
     ["record.txt", "UTF-16 without a byte-order mark"], None),
    ("a time that does not rise", record(edited(300, lambda l: b"0.000" + l[l.index(b"\t"):])),
     (), ["record.txt, line 310", "the time 0 s does not rise over", "line 309"], None),
    ("no data at all", b"Depth (nm)\tLoad (mN)\n", (), ["record.txt", "no data found"], None),
)


class BadRecords(unittest.TestCase):
    def setUp(self):
        temporary = tempfile.TemporaryDirectory(prefix="bad_records_")
        self.addCleanup(temporary.cleanup)
        self.folder = pathlib.Path(temporary.name)

    def curve(self, data, *arguments):
        """Exit status, output and error output of the curve command on a record of the
        bytes, with an earlier reduced curve where the output goes."""
        path, out = self.folder / "record.txt", self.folder / "reduced.csv"
        path.write_bytes(data)
        out.write_bytes(EARLIER)
        printed, errors = io.StringIO(), io.StringIO()
        with contextlib.redirect_stdout(printed), contextlib.redirect_stderr(errors):
            status = post_command(["curve", str(path), "--out", str(out), *arguments])
        self.assertEqual(path.read_bytes(), data, "the record was changed")
        return status, printed.getvalue(), errors.getvalue(), out

    def test_every_case_is_refused_with_file_and_line_or_read_whole(self):
        for name, data, arguments, words, points in CASES:
            with self.subTest(name):
                status, printed, errors, out = self.curve(data, *arguments)
                if words is None:
                    self.assertEqual(status, 0, errors)
                    self.assertIn(f"{points} points", printed)
                    self.assertNotEqual(out.read_bytes(), EARLIER)
                    continue
                self.assertEqual(status, 1, printed)
                self.assertEqual(errors.count("\n"), 1, errors)
                for word in words:
                    self.assertIn(word, errors)
                self.assertEqual(out.read_bytes(), EARLIER, "an earlier file was changed")
                self.assertEqual(printed, "")

    def test_quoted_decimal_commas_read_to_the_numbers_of_the_file(self):
        from post import measured_curve
        path = self.folder / "record.csv"
        path.write_bytes(quoted_csv())
        read = measured_curve.read(path)
        rows = np.array([[float(c) for c in line.split(b"\t")] for line in DATA if line.strip()])
        np.testing.assert_array_equal(read.time, rows[:, 0])
        np.testing.assert_array_equal(read.depth, rows[:, 1])
        np.testing.assert_allclose(read.load, rows[:, 2] * 1e-3, rtol=1e-15)

    def test_a_load_in_uN_labelled_mN_is_reported(self):
        status, printed, errors, _ = self.curve(
            record(head=HEAD[:-1] + [HEAD[-1].replace("Load (µN)".encode(), b"Load (mN)")]))
        self.assertEqual(status, 0, errors)
        self.assertIn("WARNING: ", printed)
        self.assertIn("apparent hardness", printed)
        self.assertIn("check the units of the load (mN) and the depth (nm)", printed)
        # The record in its own unit gives a hardness of solids: no warning.
        status, printed, errors, _ = self.curve(record())
        self.assertNotIn("WARNING", printed)


if __name__ == "__main__":
    unittest.main()
