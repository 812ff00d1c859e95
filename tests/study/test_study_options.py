"""The run options of a study (kestriva's `formulation`, `tip_radius`, and the `solver` of
either program): passed to the program, part of a case's name only when given, so that the
cases of existing studies keep theirs."""
import hashlib
import json
import pathlib
import unittest

import study_fixtures as fx
from post import inpdat
from study import cases, studyfile, worker


class CaseNames(unittest.TestCase):
    def test_a_case_without_options_keeps_its_name(self):
        values = fx.tiny_values()
        text = "kestriva\n" + inpdat.text(values)
        old_name = hashlib.sha256(text.encode()).hexdigest()[:cases.HASH_LENGTH]
        self.assertEqual(cases.case_hash("kestriva", values), old_name)
        self.assertEqual(cases.case_hash("kestriva", values, {}), old_name)
        with_options = cases.case_hash("kestriva", values, {"formulation": "axisymmetric"})
        self.assertNotEqual(with_options, old_name)
        self.assertNotEqual(
            cases.case_hash("kestriva", values, {"formulation": "axisymmetric",
                                                 "tip_radius": 0.001}), with_options)

    def test_command_line(self):
        self.assertEqual(worker.kestriva_command("k"), ["k"])
        self.assertEqual(worker.kestriva_command("k", {"formulation": "axisymmetric",
                                                       "tip_radius": 0.0002}),
                         ["k", "--formulation", "axisymmetric", "--tip-radius", "0.0002"])
        self.assertEqual(worker.kestriva_command("k", {"solver": "sparse"}),
                         ["k", "--solver", "sparse"])
        self.assertEqual(worker.kestriva_command("k", {"formulation": "axisymmetric",
                                                       "plasticity": "incremental"}),
                         ["k", "--formulation", "axisymmetric", "--plasticity", "incremental"])

    def test_solver_is_checked_and_allowed_for_both_programs(self):
        def fail(item, problem):
            raise ValueError(f"{item}: {problem}")
        for program in ("kestriva", "drawing"):
            self.assertEqual(studyfile.run_options({"solver": "sparse"}, program, fail),
                             {"solver": "sparse"})
        with self.assertRaisesRegex(ValueError, "solver: 'dense': expected one of \"progon\", "
                                                "\"sparse\""):
            studyfile.run_options({"solver": "dense"}, "drawing", fail)


class StudyWithOptions(fx.TinyKestrivaCase):
    def test_cases_run_in_the_chosen_formulation(self):
        axisymmetric = {"formulation": "axisymmetric", "tip_radius": 0.0002}
        for name, extra, marker in (
                ("axisymmetric", axisymmetric, ""),
                ("incremental", {**axisymmetric, "plasticity": "incremental"},
                 ", plasticity incremental")):
            with self.subTest(name):
                out = self.root / name
                path = fx.write_study(self.root / f"{name}.toml", "kestriva", self.base, out,
                                      {"alpha": [68.0, 70.3]}, programs={"kestriva": self.exe},
                                      extra=extra)
                fx.study("run", path, "--jobs", "2", "--no-progress")
                rows = fx.read_results(out)
                self.assertEqual(len(rows), 2)
                for case in pathlib.Path(out).glob("*/case.json"):
                    data = json.loads(case.read_text())
                    self.assertEqual(data["options"], extra)
                    log = (case.parent / "log.txt").read_text().splitlines()
                    self.assertEqual(log[5],
                                     " # formulation axisymmetric, tip radius 0.0002 mm" + marker)
                    record = json.loads((case.parent / cases.RECORD_FILE).read_text())
                    self.assertEqual(record["status"], "ok", record)

    def test_cases_run_on_the_sparse_back_end(self):
        out = self.root / "sparse"
        path = fx.write_study(self.root / "sparse.toml", "kestriva", self.base, out,
                              {"alpha": [70.3]}, programs={"kestriva": self.exe},
                              extra={"solver": "sparse"})
        fx.study("run", path, "--jobs", "1", "--no-progress")
        for case in pathlib.Path(out).glob("*/case.json"):
            self.assertEqual(json.loads(case.read_text())["options"], {"solver": "sparse"})
            log = (case.parent / "log.txt").read_text().splitlines()
            self.assertEqual(log[5], " # formulation specified, tip radius 0 mm, solver sparse")
            record = json.loads((case.parent / cases.RECORD_FILE).read_text())
            self.assertEqual(record["status"], "ok", record)


if __name__ == "__main__":
    unittest.main()
