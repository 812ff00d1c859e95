"""Hostile options of the commands over records and schedules: `python3 -m post curve` and
`python3 -m drawing schedule`.  Every case stops with exit status 1 or 2 and a message that
names the option (and the file where one is at fault), before anything is printed as done; the
record and an earlier output are left byte for byte as they were."""
import contextlib
import io
import os
import pathlib
import tempfile
import unittest

from drawing.cli import main as drawing_command
from post.__main__ import main as post_command

TOP = pathlib.Path(__file__).resolve().parents[2]
INSTRUMENT = (TOP / "examples" / "fit" / "instrument.txt").read_bytes()
SCHEDULE = (TOP / "examples" / "drawing" / "schedule_3pass.toml").read_bytes()
EARLIER = b"an earlier result\n"

# (case, command, arguments with {record}, {out}, {folder}, {link} in them, exit status, words
#  of the message)
CASES = (
    ("an offset of minus infinity", "curve", ["{record}", "--out", "{out}", "--offset=-inf"], 2,
     ["--offset", "'-inf'", "expected a number"]),
    ("an offset of 1e308 nm", "curve", ["{record}", "--out", "{out}", "--offset", "1e308"], 1,
     ["record.txt", "depth offset of 1e+308 nm", "largest depth of 306.7 nm"]),
    ("a drift that is no number", "curve", ["{record}", "--out", "{out}", "--drift", "nan"], 2,
     ["--drift", "'nan'", '"hold" or a rate in nm/s']),
    ("a drift of 1e5 nm/s", "curve", ["{record}", "--out", "{out}", "--drift", "1e5"], 1,
     ["record.txt", "drift of 100000 nm/s", "over the record's 118 s"]),
    ("a negative skip", "curve", ["{record}", "--out", "{out}", "--skip", "-5"], 2,
     ["--skip", "'-5'", "0 or more"]),
    ("10^12 points per branch", "curve", ["{record}", "--out", "{out}", "--points",
                                          "1000000000000"], 2,
     ["--points 1000000000000", "1 .. 10000"]),
    ("an output that is a directory", "curve", ["{record}", "--out", "{folder}"], 1,
     ["--out", "is a directory"]),
    ("an output in a folder that does not exist", "curve",
     ["{record}", "--out", "{folder}/missing/reduced.csv"], 1, ["--out", "does not exist"]),
    ("an output that is the record", "curve", ["{record}", "--out", "{record}"], 1,
     ["--out", "is the record", "itself"]),
    ("an output that is the record under another name", "curve",
     ["{record}", "--out", "{link}"], 1, ["--out", "link.csv", "is the record", "itself"]),
    ("a schedule output that is a file", "schedule", ["{schedule}", "--out", "{out}"], 1,
     ["--out", "is a file"]),
)


class BadOptions(unittest.TestCase):
    def setUp(self):
        temporary = tempfile.TemporaryDirectory(prefix="bad_options_")
        self.addCleanup(temporary.cleanup)
        self.folder = pathlib.Path(temporary.name)

    def test_every_option_is_refused_by_name_and_nothing_is_changed(self):
        for name, command, arguments, status, words in CASES:
            with self.subTest(name):
                files = {"record": self.folder / "record.txt", "out": self.folder / "out.csv",
                         "schedule": self.folder / "schedule.toml",
                         "link": self.folder / "link.csv"}
                files["record"].write_bytes(INSTRUMENT)
                files["out"].write_bytes(EARLIER)
                files["schedule"].write_bytes(SCHEDULE)
                files["link"].unlink(missing_ok=True)
                os.link(files["record"], files["link"])
                before = {p: p.read_bytes() for p in self.folder.iterdir() if p.is_file()}
                values = {k: str(v) for k, v in files.items()}
                values["folder"] = str(self.folder)
                argv = [command] + [a.format(**values) for a in arguments]
                printed, errors = io.StringIO(), io.StringIO()
                run = post_command if command == "curve" else drawing_command
                with contextlib.redirect_stdout(printed), contextlib.redirect_stderr(errors), \
                        self.assertRaises(SystemExit) if status == 2 else contextlib.nullcontext() \
                        as stopped:
                    returned = run(argv)
                self.assertEqual(stopped.exception.code if status == 2 else returned, status)
                for word in words:
                    self.assertIn(word, errors.getvalue())
                self.assertEqual(printed.getvalue(), "")
                after = {p: p.read_bytes() for p in self.folder.iterdir() if p.is_file()}
                self.assertEqual(after, before, "a file was changed or made")
                self.assertEqual(sorted(p.name for p in self.folder.iterdir()),
                                 sorted(p.name for p in before), "a file or folder was made")


if __name__ == "__main__":
    unittest.main()
