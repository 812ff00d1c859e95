"""Hostile pass schedules for `python3 -m drawing schedule`: every case stops before any call
with exit status 1 and a message naming the schedule file and the item (no mesh is built for a
schedule that is refused: a bar of 1e-300 mm or 100 passes hung there), and the results of an earlier run in the output
directory are left byte for byte as they were."""
import contextlib
import io
import pathlib
import tempfile
import unittest

from drawing.cli import main as drawing_command

BAR = {"radius": 10.0, "temperature": 20.0, "law": 200, "c1": 500.0, "c4": 20.0, "c5": 0.15}
PASS = {"reduction": 20.0, "alpha_deg": 8.0}
EARLIER = {"schedule.csv": b"pass,draw_stress_MPa\n1,100\n", "pass_1/solver.tmp": b"earlier"}


def value(v):
    return f'"{v}"' if isinstance(v, str) else repr(v)


def schedule(passes=(PASS,), bar=None, top="nr = 2\n"):
    """The text of a schedule file."""
    lines = [top, "[bar]"] + [f"{k} = {value(v)}" for k, v in dict(BAR, **(bar or {})).items()]
    for p in passes:
        lines += ["[[pass]]"] + [f"{k} = {value(v)}" for k, v in p.items()]
    return ("\n".join(lines) + "\n").encode("utf-8")


# (case, bytes of the schedule file, words of the message after the file's name)
CASES = (
    ("cooling below absolute zero", schedule([dict(PASS, cooling=-500.0)]),
     ["pass 1 cooling: -500 C lies outside (-273.15, 1600] C"]),
    ("cooling of 1e300 C", schedule([dict(PASS, cooling=1e300)]),
     ["pass 1 cooling: 1e+300 C lies outside"]),
    ("a bar at -400 C", schedule(bar={"temperature": -400.0}),
     ["[bar] temperature: -400 C lies outside (-273.15, 1600] C"]),
    ("air below absolute zero", schedule(bar={"t_air": -300.0}),
     ["[bar] t_air: -300 C lies outside"]),
    ("a bar radius of 1e-300 mm", schedule(bar={"radius": 1e-300}),
     ["[bar] radius: 1e-300 mm lies outside 0.01 .. 1000 mm"]),
    ("100 passes of 50 %", schedule([dict(PASS, reduction=50.0)] * 100),
     ["[[pass]]: 100 passes; a schedule runs at most 30"]),
    ("20 passes of 50 % end below the finest wire", schedule([dict(PASS, reduction=50.0)] * 20),
     ["pass 20: the exit radius: 0.00976563 mm lies outside 0.01 .. 1000 mm"]),
    ("passes that are no tables", schedule(passes=(), top="nr = 2\npass = [1, 2]\n"),
     ["pass 1: 1 is not a table of the pass's values"]),
    ("one [pass] table", schedule(passes=()) + b"[pass]\nreduction = 20.0\nalpha_deg = 8.0\n",
     ["pass: one table; give each pass as a table [[pass]]"]),
    ("a Latin-1 byte in a comment", b"# bar of caf\xe9 steel\n" + schedule(),
     [", line 1: the byte 0xe9 is not UTF-8"]),
    ("a die half-angle of 1e-9 degrees", schedule([dict(PASS, alpha_deg=1e-9)]),
     ["pass 1 alpha_deg: 1e-09 degrees is below 1 degree"]),
    ("a die land of a million radii", schedule(bar={"land_ratio": 1e6}),
     ["[bar] land_ratio: 1e+06 radii of the bar lies outside (0, 100]"]),
    ("a density of zero", schedule(bar={"density": 0.0}), ["[bar] density: 0 is not positive"]),
)


class BadSchedules(unittest.TestCase):
    def setUp(self):
        temporary = tempfile.TemporaryDirectory(prefix="bad_schedules_")
        self.addCleanup(temporary.cleanup)
        self.folder = pathlib.Path(temporary.name)

    def test_every_case_is_refused_before_any_call_and_keeps_the_earlier_run(self):
        out = self.folder / "results"
        for name, text in EARLIER.items():
            (out / name).parent.mkdir(parents=True, exist_ok=True)
            (out / name).write_bytes(text)
        path = self.folder / "schedule.toml"
        for case, text, words in CASES:
            with self.subTest(case):
                path.write_bytes(text)
                printed, errors = io.StringIO(), io.StringIO()
                with contextlib.redirect_stdout(printed), contextlib.redirect_stderr(errors):
                    status = drawing_command(["schedule", str(path), "--out", str(out)])
                self.assertEqual(status, 1, printed.getvalue())
                self.assertEqual(printed.getvalue(), "")
                self.assertIn(str(path), errors.getvalue())
                for word in words:
                    self.assertIn(word, errors.getvalue())
                found = {str(p.relative_to(out)): p.read_bytes()
                         for p in out.rglob("*") if p.is_file()}
                self.assertEqual(found, EARLIER, "an earlier result was changed")


if __name__ == "__main__":
    unittest.main()
