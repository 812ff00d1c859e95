"""The results of a study from made-up case records: the optimum between grid points, the
tables with units read back, and which outputs get which plot."""
import math
import pathlib
import tempfile
import unittest

import numpy as np
import pandas as pd
import study_fixtures as fx

from study import columns, optimum, results

ANGLES = [2.0, 3.0, 5.0, 8.0, 12.0]          # uneven on purpose
DRAWING_BASE = {"fric": 0.1, "c1": 500.0, "c4": 20.0, "c5": 0.15, "speed": 0.5, "r0": 10.0,
                "r1": 9.0, "alpha_deg": 8.0, "nr": 6}


def record(key, outputs, status="ok"):
    return {"hash": key, "status": status, "exit_code": 0 if status == "ok" else 1,
            "message": "" if status == "ok" else "refused", "run_time": 0.5,
            "outputs": outputs}


def parabola(angle, reduction):
    """A drawing stress with its lowest value at a half-angle that grows with the reduction:
    5.7 deg at 10 %, 1.0 deg (below the range) at 20 %."""
    best = {10.0: 5.7, 20.0: 1.0}[reduction]
    return 300.0 + 10.0 * reduction + 3.0 * (angle - best) ** 2


def drawing_grid(extra=lambda angle, reduction: {}):
    cases, records = [], []
    for angle in ANGLES:
        for reduction in (10.0, 20.0):
            cases.append({"alpha_deg": angle, "reduction": reduction})
            outputs = {"res1": parabola(angle, reduction), "iterations": int(10 + angle)}
            outputs.update(extra(angle, reduction))
            records.append(record(f"c{len(records)}", outputs))
    return cases, records


class Results(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="study_results_"))

    def tearDown(self):
        fx.remove(self.dir)

    def write(self, names, cases, records, program="drawing", base=DRAWING_BASE, **kw):
        return results.write(self.dir, names, cases, records, True, program, base, **kw)

    def test_the_optimum_is_the_vertex_of_the_parabola_and_flagged_on_the_edge(self):
        cases, records = drawing_grid()
        written = self.write(["alpha_deg", "reduction"], cases, records)
        table = written.optimum.set_index("reduction")
        inside, edge = table.loc[10.0], table.loc[20.0]
        self.assertAlmostEqual(inside["alpha_deg"], 5.7, places=9)
        self.assertAlmostEqual(inside["res1"], 400.0, places=9)
        self.assertEqual((inside["grid_alpha_deg"], inside["on_edge"]), (5.0, False))
        self.assertEqual((edge["alpha_deg"], edge["grid_alpha_deg"], edge["on_edge"]),
                         (2.0, 2.0, True))
        # The table as written carries units and the flag.
        csv = pd.read_csv(self.dir / "optimum_alpha_deg.csv")
        self.assertEqual(list(csv.columns), ["reduction_pct", "alpha_deg", "res1_MPa",
                                             "grid_alpha_deg", "grid_res1_MPa", "on_edge"])
        self.assertEqual(list(csv["on_edge"]), [False, True])

    def test_the_highest_value_over_a_value_of_any_pair(self):
        # Friction x half-angle, seeking the largest of a result: the vertex of -(x - 7.5)^2.
        cases, records = [], []
        for fric in (0.05, 0.1):
            for angle in ANGLES:
                cases.append({"fric": fric, "alpha_deg": angle})
                records.append(record(f"f{len(records)}", {"res2": 9.0 - (angle - 7.5) ** 2}))
        seek = optimum.Seek("res2", "alpha_deg", "max")
        table = self.write(["fric", "alpha_deg"], cases, records, seek=seek).optimum
        self.assertEqual(list(table["fric"]), [0.05, 0.1])
        for angle in table["alpha_deg"]:
            # Through 5, 8 and 12 the parabola is the function itself.
            self.assertAlmostEqual(angle, 7.5, places=9)
        self.assertFalse(table["on_edge"].any())

    def test_a_constant_field_gets_no_map_and_is_listed(self):
        noise = {angle: 1e-14 * i for i, angle in enumerate(ANGLES)}
        cases, records = drawing_grid(lambda a, r: {"strain_max": 0.3 + noise[a]})
        written = self.write(["alpha_deg", "reduction"], cases, records)
        plots = self.dir / "plots"
        self.assertFalse((plots / "map_strain_max.png").exists())
        self.assertAlmostEqual(written.constant["strain_max"], 0.3, places=12)
        self.assertTrue((plots / "map_res1.png").is_file())
        self.assertTrue((plots / "map_iterations.png").is_file())
        self.assertNotIn("res1", written.constant)

    def test_status_classes_are_mapped_and_counted_apart(self):
        kinds = {10.0: "settled", 20.0: "strain_frozen"}
        cases, records = drawing_grid(lambda a, r: {
            "status": "flow_unsettled" if a == 12.0 else kinds[r], "unconverged": a == 12.0,
            "missed": f"Krit_V {a}"})
        written = self.write(["alpha_deg", "reduction"], cases, records)
        self.assertEqual(list(written.frame["status"].unique()), ["ok"])
        line = results.summary(written.frame)
        for text in ("10 cases: 10 ok, 0 failed", "4 settled", "4 strain frozen",
                     "2 flow unsettled"):
            self.assertIn(text, line)
        self.assertTrue((self.dir / "plots" / "map_iteration_status.png").is_file())
        self.assertTrue((self.dir / "plots" / "map_unconverged.png").is_file())
        self.assertFalse((self.dir / "plots" / "map_missed.png").exists())   # a free text

    def test_tables_carry_units_and_read_back(self):
        cases, records = [], []
        for thickness in (0.0003, 0.0005):
            for yield_stress in (3000.0, 6000.0):
                cases.append({"hLayer2": thickness, "material2.sig1": yield_stress})
                records.append(record(f"k{len(records)}", {
                    "P_max_mN.1": 1.5, "h_max_um.1": 0.3 * yield_stress / 3000.0,
                    "H_GPa.2": yield_stress / 1000.0 + thickness, "unsettled": 0}))
        self.write(["hLayer2", "material2.sig1"], cases, records, program="kestriva",
                   base=fx.tiny_values())
        header = (self.dir / "results.csv").read_text().splitlines()[0].split(",")
        self.assertEqual(header[:3], ["hash", "hLayer2_um", "material2.sig1_MPa"])
        for name in ("run_time_s", "P_max_mN.1", "h_max_um.1", "H_GPa.2", "unsettled"):
            self.assertIn(name, header)
        raw = pd.read_csv(self.dir / "results.csv")
        self.assertEqual(list(raw["hLayer2_um"]), [0.3, 0.3, 0.5, 0.5])
        back = results.read(self.dir / "results.csv", "kestriva")
        self.assertEqual(list(back.columns[:3]), ["hash", "hLayer2", "material2.sig1"])
        for got, case in zip(back["hLayer2"], cases):
            self.assertTrue(math.isclose(got, case["hLayer2"], rel_tol=1e-12))
        self.assertEqual(list(back["H_GPa.2"]),
                         [r["outputs"]["H_GPa.2"] for r in records])

    def test_column_names_by_magnitude_and_program(self):
        table = [("hLayer2", [0.0003], "kestriva", "hLayer2_um"),
                 ("hLayer2", [0.00005], "kestriva", "hLayer2_nm"),
                 ("Width", [0.2], "kestriva", "Width_mm"),
                 ("dLoad.3", [-0.00045], "kestriva", "dLoad_um.3"),
                 ("alpha", [70.3], "kestriva", "alpha_deg"),
                 ("material1.eps1", [0.004], "kestriva", "material1.eps1"),
                 ("reduction", [20.0], "drawing", "reduction_pct"),
                 ("speed", [0.5], "drawing", "speed_m_s"),
                 ("res2", [1e5], "drawing", "res2_N"),
                 ("exit_temp_max", [80.0], "drawing", "exit_temp_max_C"),
                 ("fric", [0.1], "drawing", "fric")]
        for name, values, program, column in table:
            with self.subTest(name=name):
                self.assertEqual(columns.header(name, values, program)[0], column)
                self.assertEqual(columns.parse(column, program)[0], name)

    def test_a_sampled_study_gets_maps_of_points_and_no_optimum(self):
        rng = np.random.default_rng(3)
        cases = [{"alpha_deg": float(a), "reduction": float(r)}
                 for a, r in zip(rng.uniform(4, 20, 12), rng.uniform(10, 30, 12))]
        records = [record(f"s{i}", {"res1": 300.0 + c["alpha_deg"] + c["reduction"]})
                   for i, c in enumerate(cases)]
        written = results.write(self.dir, ["alpha_deg", "reduction"], cases, records, False,
                                "drawing", DRAWING_BASE)
        self.assertIsNone(written.optimum)
        self.assertTrue((self.dir / "plots" / "map_res1.png").is_file())

    def test_a_grid_with_a_failed_case_draws_its_maps(self):
        # nx x nxFine, the case nx = 6, nxFine = 5 refused: no outputs, counts with a gap.
        cases, records = [], []
        for nx in (6, 8):
            for fine in (4, 5):
                cases.append({"nx": nx, "nxFine": fine})
                failed = (nx, fine) == (6, 5)
                records.append(record(f"g{len(records)}", {} if failed else {
                    "P_max_mN.1": 1.0 + nx + fine, "unsettled": nx - fine},
                    "failed" if failed else "ok"))
        written = self.write(["nx", "nxFine"], cases, records, program="kestriva",
                             base=fx.tiny_values())
        for name in ("map_P_max_mN_1.png", "map_unsettled.png"):
            self.assertTrue((self.dir / "plots" / name).is_file(), name)
        self.assertIn("3 ok, 1 failed", results.summary(written.frame))
        self.assertTrue(np.isnan(written.frame["run_time"]).sum() == 0)


if __name__ == "__main__":
    unittest.main()
