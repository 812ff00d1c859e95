"""study.run_fit, the fit for programs and notebooks: it runs the `study fit` command on a fit
file and returns what the command wrote into fit_result.json; a fit that does not run raises
StudyError. A tiny fit of one value that starts at the answer: few kestriva cases."""
import contextlib
import io
import json
import pathlib
import shutil
import tempfile
import unittest

import fit_support
import study
from post import inpdat

TRUE_SIG1 = 4000.0


class RunFit(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = pathlib.Path(tempfile.mkdtemp(prefix="run_fit_"))
        cls.addClassCleanup(shutil.rmtree, cls.folder)
        points = fit_support.direct_curve(
            fit_support.tiny_values(**{"material2.sig1": TRUE_SIG1}), cls.folder / "direct")
        inpdat.write(fit_support.tiny_values(), cls.folder / "base_inp.dat")
        fit_support.write_curve(cls.folder / "measured.csv", points[0] + points[1])

    def test_returns_what_fit_result_json_holds(self):
        path = fit_support.write_fit_file(
            self.folder, {"material2.sig1": (TRUE_SIG1, 2000.0, 8000.0)},
            curve={"noise": "1%"},
            fit={"global_points": 2, "local_starts": 1, "max_evaluations": 1})
        with contextlib.redirect_stdout(io.StringIO()) as printed:
            result = study.run_fit(path, jobs=2)
        written = json.loads((self.folder / "fit_out" / "fit_result.json").read_text())
        self.assertEqual(result, written)
        self.assertEqual(result["parameters"], ["material2.sig1"])
        # The curve was made on another program than the fit runs: the answer lies near the
        # value that made it.
        self.assertAlmostEqual(result["best"]["material2.sig1"], TRUE_SIG1, delta=0.01 * TRUE_SIG1)
        self.assertEqual(result["units"]["material2.sig1"], "MPa")
        self.assertIn("material2.sig1", printed.getvalue())     # the report, as the command

    def test_a_fit_that_does_not_run_raises(self):
        folder = self.folder / "bad"
        folder.mkdir()
        shutil.copy(self.folder / "base_inp.dat", folder)
        shutil.copy(self.folder / "measured.csv", folder)
        path = fit_support.write_fit_file(folder, {"material9.sig1": (1.0, 0.0, 2.0)})
        with contextlib.redirect_stderr(io.StringIO()) as message, \
                self.assertRaises(study.StudyError) as caught:
            study.run_fit(path)
        self.assertIn(str(path), str(caught.exception))
        self.assertIn("material9.sig1", message.getvalue())
        self.assertFalse((folder / "fit_out").exists())


if __name__ == "__main__":
    unittest.main()
