"""The inp.dat writer and reader, against kestriva's own reading."""
import pathlib
import subprocess
import tempfile
import unittest

import study_fixtures as fx
from post import inpdat


def run_kestriva(exe, folder, text):
    folder.mkdir()
    (folder / "inp.dat").write_text(text)
    done = subprocess.run([exe], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=300)
    return done


class ReadWrite(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="inpdat_"))
        self.addCleanup(fx.remove, self.dir)

    def test_example_reads_with_its_annotated_names(self):
        values = inpdat.read(fx.EXAMPLE_INP)
        expected = {"hLayer1": 0.0005, "nPeriod": 6, "nx": 30, "adaptK": -0.2, "alpha": 70.3,
                    "material1.nu": 0.32, "material1.eps1": 0.0043103, "material2.sig1": 4500.0,
                    "material2.sig2": 5500.0, "nLoad": 4, "nStep": 5, "kUnload": 4,
                    "dLoad.1": 0.0003, "dLoad.2": -0.00015, "dLoad.4": -0.00045}
        for name, value in expected.items():
            self.assertEqual(values[name], value, name)
            self.assertIs(type(values[name]), type(value), name)
        self.assertEqual(len(values), inpdat.NAMES.index("dLoad.1") + 4)

    def test_written_values_read_back_exactly(self):
        values = fx.tiny_values()
        # Values without a short decimal form, a D exponent's range and a negative zero.
        values.update({"hLayer1": 0.1 + 0.2, "Width": 1e-17 * 3.0, "adaptK": -0.0,
                       "material1.sig1": 1.0 / 3.0, "material2.eps2": 12345678.9e10})
        path = self.dir / "inp.dat"
        inpdat.write(values, path)
        self.assertEqual(inpdat.read(path), values)

    def test_stage_table_follows_nload(self):
        values = inpdat.read(fx.EXAMPLE_INP)
        for stages in ([0.0002, -0.0002], [0.0001], [0.0001, -0.00005, 0.0002, -0.0002, 0.0001,
                                                       -0.0003]):
            with self.subTest(stages=stages):
                changed = {k: v for k, v in values.items() if not k.startswith("dLoad.")}
                changed["nLoad"] = len(stages)
                changed.update({f"dLoad.{i}": d for i, d in enumerate(stages, start=1)})
                path = self.dir / "inp.dat"
                inpdat.write(changed, path)
                self.assertEqual(inpdat.read(path), changed)
                self.assertEqual(len(path.read_text().splitlines()), 33 + len(stages))

    def test_free_format_lines_read_as_kestriva_reads_them(self):
        lines = inpdat.text(fx.tiny_values()).splitlines()
        cases = [  # (line number, text, name, value)
            (4, "0.5 a comment of words", "hLayer1", 0.5),
            (4, "1.5D-3, 7", "hLayer1", 0.0015),
            (4, "  .25/ the rest", "hLayer1", 0.25),
            (6, "+3\tperiods", "nPeriod", 3),
            (33, "3, 10 2  nLoad nStep kUnload", "kUnload", 2),
        ]
        for number, text, name, value in cases:
            with self.subTest(text=text):
                changed = list(lines)
                changed[number - 1] = text
                if name == "kUnload":
                    changed += ["0.0001"]
                path = self.dir / "inp.dat"
                path.write_text("\n".join(changed) + "\n")
                self.assertEqual(inpdat.read(path)[name], value)

    def test_unreadable_files_name_the_file_and_the_line(self):
        lines = inpdat.text(fx.tiny_values()).splitlines()
        cases = [  # (lines, fragments of the message)
            (lines[:20], ["ends at line 20", "line 21", "material1.eps1"]),
            (lines[:9] + ["5.5"] + lines[10:], ["line 10", "an integer (nx)", "'5.5'"]),
            (lines[:32] + ["2 6"] + lines[33:], ["line 33", "three integers"]),
            (lines[:32] + ["51 6 3"] + lines[33:], ["line 33", "nLoad = 51"]),
            (lines[:3] + ["abc"] + lines[4:], ["line 4", "a real number (hLayer1)"]),
        ]
        for content, fragments in cases:
            with self.subTest(fragments=fragments):
                path = self.dir / "inp.dat"
                path.write_text("\n".join(content) + "\n")
                with self.assertRaises(inpdat.InpDatError) as caught:
                    inpdat.read(path)
                for fragment in [str(path)] + fragments:
                    self.assertIn(fragment, str(caught.exception))

    def test_values_that_cannot_be_written_are_refused(self):
        values = fx.tiny_values()
        cases = [  # (change, fragments)
            ({"nx": 8.5}, ["nx = 8.5", "integer"]),
            ({"alpha": "70"}, ["alpha", "real number"]),
            ({"alpha": float("nan")}, ["alpha", "finite"]),
            ({"nStep": True}, ["nStep", "integer"]),
            ({"colour": 3}, ["'colour' is not a value of inp.dat", "valid names"]),
            ({"nLoad": 3}, ["dLoad.3"]),
            ({"nLoad": 51}, ["nLoad = 51"]),
        ]
        for change, fragments in cases:
            with self.subTest(change=change):
                with self.assertRaises(inpdat.InpDatError) as caught:
                    inpdat.text(dict(values, **change))
                for fragment in fragments:
                    self.assertIn(fragment, str(caught.exception))
        missing = dict(values)
        del missing["material2.nu"]
        with self.assertRaisesRegex(inpdat.InpDatError, "material2.nu"):
            inpdat.text(missing)


class KestrivaReadsTheWrittenFile(unittest.TestCase):
    def test_rewritten_example_runs_exactly_as_the_hand_written_file(self):
        """The hand-written tiny input and the writer's file of the values read from it give
        kestriva the same run: the same grid file and the same log, byte for byte."""
        exe = fx.program("KESTRIVA_EXE")
        root = pathlib.Path(tempfile.mkdtemp(prefix="inpdat_run_"))
        self.addCleanup(fx.remove, root)
        # The example file with the tiny grid typed in by hand, comments kept.
        lines = fx.EXAMPLE_INP.read_text().splitlines()
        for number, name in ((6, "nPeriod"), (7, "Width"), (8, "nyLayer1"), (9, "nyLayer2"),
                             (10, "nx"), (11, "nxFine"), (12, "fineFrac")):
            lines[number - 1] = f"{fx.TINY[name]}    {name} (changed for a short run)"
        lines[32] = "2, 6, 3     nLoad nStep kUnload"
        lines[33:] = ["3.0D-4   load", "-.0003   unload"]
        hand = "\n".join(lines) + "\n"
        (root / "hand.dat").write_text(hand)
        values = inpdat.read(root / "hand.dat")
        self.assertEqual(values, fx.tiny_values())
        by_hand = run_kestriva(exe, root / "hand", hand)
        written = run_kestriva(exe, root / "written", inpdat.text(values))
        self.assertEqual(by_hand.returncode, 0, by_hand.stdout)
        self.assertEqual(written.returncode, 0, written.stdout)
        for name in ("log.txt", "gr2d.txt", "visual_2.tmp"):
            self.assertEqual((root / "hand" / name).read_bytes(),
                             (root / "written" / name).read_bytes(), name)


if __name__ == "__main__":
    unittest.main()
