"""A study of a drawing pass schedule against direct runs of the schedule."""
import pathlib
import tempfile
import unittest

import study_fixtures as fx

from drawing import schedule_file
from drawing.schedule import run_schedule

SCHEDULE = """nr = 2
ratio_limit = 0.5
fric = 0.1
bar = {radius = 10.0, temperature = 20.0, law = 200, c1 = 500.0, c4 = 20.0, c5 = 0.15}
[[pass]]
reduction = 25.0
alpha_deg = 8.0
cooling = 20.0
[[pass]]
exit_radius = 7.5
alpha_deg = 8.0
"""


class ScheduleStudy(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = fx.program("PLOVAR_LIB")
        cls.host = fx.program("PLOVAR_HOST")
        cls.root = pathlib.Path(tempfile.mkdtemp(prefix="study_schedule_"))
        cls.base = cls.root / "two.toml"
        cls.base.write_text(SCHEDULE)

    @classmethod
    def tearDownClass(cls):
        fx.remove(cls.root)

    def test_pass_and_schedule_values_vary_and_every_case_is_the_direct_run(self):
        out = self.root / "study"
        path = fx.write_study(self.root / "study.toml", "schedule", self.base, out,
                              {"pass2.reduction": [20.0, 35.0], "fric": [0.05, 0.15]},
                              {"host": self.host, "lib": self.lib})
        done = fx.study("run", path, "--jobs", "2", "--no-progress")
        table = (out / "results.csv").read_text().splitlines()[0].split(",")
        for column in ("pass2.reduction_pct", "pass1.delta", "pass1.draw_stress_MPa", "pass2.draw_stress_ratio",
                       "worst_pass", "work_MJ_m3", "feasible"):
            self.assertIn(column, table)
        rows = fx.read_results(out)
        self.assertEqual(len(rows), 4)
        for row in rows:
            changes = {"pass2.reduction": float(row["pass2.reduction"]),
                       "fric": float(row["fric"])}
            with self.subTest(**changes):
                direct = run_schedule(_changed(self.base, changes), str(self.root / row["hash"]),
                                      host=self.host, lib=self.lib)
                ratios = [run.row["draw_stress_ratio"] for run in direct]
                for run in direct:
                    n = run.row["pass"]
                    self.assertEqual(float(row[f"pass{n}.draw_stress_MPa"]),
                                     run.row["draw_stress_MPa"])
                self.assertEqual(int(row["worst_pass"]), 1 + ratios.index(max(ratios)))
                self.assertEqual(row["feasible"], str(max(ratios) <= 0.5))
                self.assertAlmostEqual(float(row["work_MJ_m3"]),
                                       sum(run.row["draw_stress_MPa"] for run in direct))
        # The printed answer names the feasible case of the least work, or that there is none.
        feasible = [r for r in rows if r["feasible"] == "True"]
        if feasible:
            best = min(feasible, key=lambda r: float(r["work_MJ_m3"]))
            self.assertIn(f"work {float(best['work_MJ_m3']):.1f} MJ/m^3", done.stdout)
        else:
            self.assertIn("No schedule keeps every pass below", done.stdout)

    def test_a_value_that_is_no_schedule_value_is_refused(self):
        path = fx.write_study(self.root / "bad.toml", "schedule", self.base, self.root / "bad",
                              {"pass2.angle": [5.0, 6.0]}, {"host": self.host, "lib": self.lib})
        done = fx.study("run", path, check=False)
        self.assertEqual(done.returncode, 2, done.stdout + done.stderr)
        self.assertIn("vary.pass2.angle: 'pass2.angle' is not a schedule value", done.stderr)


def _changed(path, changes):
    """The schedule file's values with the case's changes, checked as a schedule."""
    return schedule_file.from_flat(
        schedule_file.with_changes(schedule_file.flat_values(path), changes), str(path))


if __name__ == "__main__":
    unittest.main()
