"""Bad study files and study directories: the error names the study file and the item, and no
case runs."""
import contextlib
import io
import json
import pathlib
import unittest

import study_fixtures as fx
from study import cli

# (what is wrong, [vary] table or a change of the top level, fragments the message holds)
BAD_STUDIES = [
    ("unknown parameter", {"vary": {"material3.nu": [0.3]}},
     ["vary.material3.nu", "not a value of inp.dat", "valid names", "hLayer1",
      "material2.sig2", "dLoad.1 .. dLoad.50"]),
    ("text for a real", {"vary": {"alpha": [70.3, "steep"]}},
     ["vary.alpha", "'steep'", "expected a real number"]),
    ("text for an integer", {"vary": {"nx": ["ten"]}}, ["vary.nx", "expected an integer"]),
    ("real for an integer", {"vary": {"nx": [8.5]}}, ["vary.nx", "8.5", "expected an integer"]),
    ("empty list", {"vary": {"alpha": []}}, ["vary.alpha", "empty"]),
    ("from above to", {"vary": {"alpha": {"from": 80.0, "to": 60.0, "count": 3}}},
     ["vary.alpha", "from = 80.0 is above to = 60.0"]),
    ("count below one", {"vary": {"alpha": {"from": 60.0, "to": 80.0, "count": 0}}},
     ["vary.alpha", "count = 0", "at least 1"]),
    ("empty range", {"vary": {"alpha": {"from": 60.0, "to": 60.0, "count": 3}}},
     ["vary.alpha", "empty"]),
    ("count not an integer", {"vary": {"alpha": {"from": 60.0, "to": 80.0, "count": 2.5}}},
     ["vary.alpha", "count = 2.5"]),
    ("logarithmic range through zero",
     {"vary": {"Width": {"from": 0.0, "to": 0.01, "count": 3, "log": True}}},
     ["vary.Width", "from > 0"]),
    ("grid above the case limit",
     {"vary": {"alpha": {"from": 60.0, "to": 80.0, "count": 40},
               "material1.nu": {"from": 0.2, "to": 0.4, "count": 30}}},
     ["[vary]", "1200 cases", "limit of 1000", "--yes"]),
    ("nothing varied", {"vary": {}}, ["[vary]", "no parameter is varied"]),
    ("unknown program", {"program": "other", "vary": {"alpha": [70.0]}},
     ["program", "'other'", "kestriva"]),
    ("negative timeout", {"timeout": -5, "vary": {"alpha": [70.0]}}, ["timeout", "-5"]),
    ("Latin hypercube over a list", {"vary": {"alpha": [60.0, 70.0]},
                                     "sample": {"method": "lhs", "count": 4}},
     ["vary.alpha", "range"]),
    ("unknown sampling method", {"vary": {"alpha": {"from": 60.0, "to": 70.0}},
                                 "sample": {"method": "sobol", "count": 4}},
     ["sample.method", "'sobol'"]),
    ("unknown top-level item", {"jobz": 3, "vary": {"alpha": [70.0]}}, ["jobz", "unknown"]),
    ("unknown formulation", {"formulation": "plane", "vary": {"alpha": [70.0]}},
     ["formulation", "'plane'", '"axisymmetric"']),
    ("negative tip radius", {"tip_radius": -0.001, "vary": {"alpha": [70.0]}},
     ["tip_radius", "-0.001", "from 0 to 1000"]),
    ("tip radius as text", {"tip_radius": "0.2", "vary": {"alpha": [70.0]}},
     ["tip_radius", "'0.2'"]),
    ("stage beyond the stage count", {"vary": {"nLoad": [2], "dLoad.3": [0.0001]}},
     ["dLoad.3", "beyond nLoad = 2"]),
    ("optimum over a value not varied",
     {"vary": {"alpha": [60.0, 70.0]}, "optimum": {"result": "H_GPa.2", "over": "nx"}},
     ["optimum.over", "'nx' is not varied", "alpha"]),
    ("optimum without its result", {"vary": {"alpha": [60.0, 70.0]},
                                    "optimum": {"over": "alpha"}}, ["optimum.result", "missing"]),
    ("optimum of an unknown goal",
     {"vary": {"alpha": [60.0, 70.0]},
      "optimum": {"result": "H_GPa.2", "over": "alpha", "goal": "best"}},
     ["optimum.goal", "'best'"]),
]


def toml(data):
    lines, tables = [], []
    for key, value in data.items():
        (tables if isinstance(value, dict) and key in ("vary", "sample") else lines).append(
            (key, value))
    text = [f"{k} = {fx.toml_value(v)}" for k, v in lines]
    for key, table in tables:
        text.append(f"[{key}]")
        text += [f"{fx.toml_value(k)} = {fx.toml_value(v)}" for k, v in table.items()]
    return "\n".join(text) + "\n"


class BadInput(fx.TinyKestrivaCase):
    def assert_refused(self, path, out, fragments, *options):
        errors, output = io.StringIO(), io.StringIO()
        with contextlib.redirect_stderr(errors), contextlib.redirect_stdout(output):
            status = cli.main(["run", str(path), "--no-progress", *options])
        message = errors.getvalue()
        self.assertEqual(status, 2, output.getvalue() + message)
        for fragment in [str(path)] + fragments:
            self.assertIn(fragment, message)
        cases = [p for p in pathlib.Path(out).glob("*/case.json")] if out.exists() else []
        self.assertEqual(cases, [], "a case was set up")

    def test_bad_study_files(self):
        for what, change, fragments in BAD_STUDIES:
            with self.subTest(what):
                out = self.root / what.replace(" ", "_")
                data = {"program": "kestriva", "base": str(self.base), "out": str(out)}
                data.update(change)
                path = self.root / (out.name + ".toml")
                path.write_text(toml(data) + f"[programs]\nkestriva = {fx.toml_value(self.exe)}\n")
                self.assert_refused(path, out, fragments)

    def directory_case(self, name, marker=None, foreign=None):
        out = self.root / name
        out.mkdir()
        if marker is not None:
            (out / "study.json").write_text(json.dumps(marker))
        if foreign is not None:
            (out / foreign).write_text("the user's own notes\n")
        path = fx.write_study(self.root / f"{name}.toml", "kestriva", self.base, out,
                              {"alpha": [70.0]}, {"kestriva": self.exe})
        return path, out

    def test_directory_of_another_program(self):
        path, out = self.directory_case("other_program", {"program": "drawing", "base": {}})
        self.assert_refused(path, out, [str(out), "holds cases of drawing, not of kestriva"])

    def test_directory_of_another_base_input(self):
        other = fx.tiny_values()
        other["material1.sig1"] = 450.0
        path, out = self.directory_case("other_base", {"program": "kestriva", "base": other})
        self.assert_refused(path, out, [str(out), "another base input", "material1.sig1"])

    def test_users_own_directory_is_not_a_study_directory(self):
        path, out = self.directory_case("own_folder", foreign="notes.tmp")
        self.assert_refused(path, out, [str(out), "not a study directory"])
        self.assertTrue((out / "notes.tmp").is_file())

    def test_grid_above_the_limit_runs_with_yes(self):
        # --yes lifts the limit; the refusal above is only the limit (checked without running
        # 1200 cases here: an over-limit grid of one bad value still names that value).
        vary = {"alpha": {"from": 60.0, "to": 80.0, "count": 40},
                "material1.nu": {"from": 0.2, "to": 0.4, "count": 30}, "nx": ["many"]}
        out = self.root / "yes"
        path = self.root / "yes.toml"
        path.write_text(toml({"program": "kestriva", "base": str(self.base), "out": str(out),
                              "vary": vary}))
        self.assert_refused(path, out, ["vary.nx"], "--yes")


if __name__ == "__main__":
    unittest.main()
