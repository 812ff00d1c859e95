"""The shipped fit example through the command line: the fit recovers both coating values that
made the "measured" curve within 3 %, with finite positive standard errors, within the case
budget of the example.  Runs about thirty example-size cases (a few minutes on 2 cores)."""
import importlib.util
import json
import math
import pathlib
import shutil
import subprocess
import sys
import tempfile
import tomllib
import unittest

import fit_support
import study_fixtures as fx

MAX_CASES = 40


def true_values():
    """The values the example's curve was made with, from the script that made it."""
    module_spec = importlib.util.spec_from_file_location("make_measured",
                                                  fit_support.EXAMPLE / "make_measured.py")
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module.TRUE


class ShippedExample(unittest.TestCase):
    def test_fit_recovers_the_coating_values(self):
        folder = pathlib.Path(tempfile.mkdtemp(prefix="fit_example_"))
        self.addCleanup(shutil.rmtree, folder)
        # The example's fit file, with its fit directory and the built kestriva of the test.
        text = (fit_support.EXAMPLE / "fit.toml").read_text()
        settings = tomllib.loads(text)
        for name in ("inp.dat", settings["curve"]["file"]):
            shutil.copy(fit_support.EXAMPLE / name, folder / name)
        lines = [line for line in text.splitlines()
                 if not line.startswith(("out =", "program ="))]
        lines.insert(0, f'program = "{fx.program("KESTRIVA_EXE")}"')
        lines.insert(0, 'out = "fit_out"')
        (folder / "fit.toml").write_text("\n".join(lines) + "\n")
        self.assertNotIn("TRUE", text)
        environment = fx.child_environment()
        done = subprocess.run([sys.executable, "-m", "study", "fit", "fit.toml", "--jobs", "2"],
                              cwd=folder, capture_output=True, text=True, env=environment,
                              timeout=3600)
        self.assertEqual(done.returncode, 0, done.stdout[-3000:] + done.stderr[-3000:])
        result = json.loads((folder / "fit_out" / "fit_result.json").read_text())
        for name, value in true_values().items():
            with self.subTest(name):
                start = settings["parameters"][name]["start"]
                self.assertAlmostEqual(abs(start / value - 1.0), 0.3, places=6)
                self.assertLess(abs(result["best"][name] / value - 1.0), 0.03, done.stdout)
                error = result["stderr"][name]
                self.assertIsNotNone(error)
                self.assertTrue(math.isfinite(error) and error > 0.0, error)
                # The printed report carries the value and its error.
                self.assertIn(f"{name} = {result['best'][name]:.6g} +/- ", done.stdout)
        self.assertLessEqual(result["cases"], MAX_CASES)
        self.assertEqual(result["failed_cases"], 0)
        for name in ("fit_report.txt", "fit_curve.csv", "fit.png"):
            self.assertTrue((folder / "fit_out" / name).is_file(), name)


if __name__ == "__main__":
    unittest.main()
