"""The Python host module: the input layout it writes, the output layout it reads, calls in
child processes, and a table of malformed input files that each end the child with the
library's message while the caller goes on."""

import math
import os
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

import plovar_io
from built_programs import HOST, LIB, require_built

C23 = struct.unpack("<f", struct.pack("<f", 2.0 / 3.0))[0]


def rectangle(nr, nz, r1=1.0, z1=1.0):
    """nr x nz cells over [0, r1] x [0, z1], two counter-clockwise triangles per cell; corner
    nodes first, mid-side nodes in order of first use."""
    coord = [(r1 * i / nr, z1 * j / nz) for j in range(nz + 1) for i in range(nr + 1)]
    ncorn = len(coord)
    mids = {}

    def mid(a, b):
        key = (min(a, b), max(a, b))
        if key not in mids:
            (ra, za), (rb, zb) = coord[a - 1], coord[b - 1]
            coord.append(((ra + rb) / 2, (za + zb) / 2))
            mids[key] = len(coord)
        return mids[key]

    def at(i, j):
        return j * (nr + 1) + i + 1

    elnod = []
    for j in range(nz):
        for i in range(nr):
            for c1, c2, c3 in ((at(i, j), at(i + 1, j), at(i + 1, j + 1)),
                               (at(i, j), at(i + 1, j + 1), at(i, j + 1))):
                elnod.append((c1, c2, c3, mid(c3, c1), mid(c1, c2), mid(c2, c3)))
    return coord, elnod, ncorn


def plug_flow(nr=2, nz=2):
    """Steady axial flow at speed 1: u = 0 on the axis (5) and the outer surface (8), the axial
    speed given at the entry z = 0 (10)."""
    coord, elnod, ncorn = rectangle(nr, nz)
    kode = [10 if z == 0 else 5 if r == 0 else 8 if r == 1 else 0 for r, z in coord]
    n = len(coord)
    return plovar_io.SolverInput(
        coord=coord, elnod=elnod, ncorn=ncorn, kode=kode, vel=[(0.0, 1.0)] * n,
        temp=[20.0] * n, fric=0.1,
        ep11=[0.01 * i for i in range(n)], ep22=[-0.02] * n, ep12=[0.005] * n,
        ep33=[0.003 * i for i in range(n)], epi=[77.0] * n,
        materials=[plovar_io.Material(200, (250, 0, 0, 12, 0.25, 0, 0),
                                      (7800, 460, 40, 0, 0, 0))],
        th=(0, 0, 20, 0, 0, 0, 20), dtgrn=0.5)


class Layout(unittest.TestCase):
    def test_byte_lengths(self):
        two = plovar_io.SolverInput(coord=[(1, 2), (3, 4)], elnod=[], ncorn=2)
        self.assertEqual(len(plovar_io.input_bytes(two)), 296)
        self.assertEqual(len(plovar_io.input_bytes(two, "PLOVARGRN")), 304)
        self.assertEqual(plovar_io.output_size(2), 316)

    def test_items_at_their_offsets(self):
        inp = plug_flow(1, 1)
        data = plovar_io.input_bytes(inp, "PLOVARGRN")
        n, e = inp.nnod, inp.nel
        self.assertEqual(struct.unpack_from("<d3i", data, 0), (0.1, n, inp.ncorn, e))
        node3 = 20 + 108 * 2
        self.assertEqual(struct.unpack_from("<2d", data, node3), inp.coord[2])
        self.assertEqual(struct.unpack_from("<i", data, node3 + 16)[0], inp.kode[2])
        self.assertEqual(struct.unpack_from("<d", data, node3 + 36)[0], 1.0)    # vel(2)
        self.assertEqual(struct.unpack_from("<d", data, node3 + 60)[0], 0.02)   # ep11
        a = 20 + 108 * n + 24 * e
        self.assertEqual(struct.unpack_from("<6i", data, 20 + 108 * n + 24), inp.elnod[1])
        self.assertEqual(struct.unpack_from("<ii", data, a), (1, 200))
        self.assertEqual(struct.unpack_from("<d", data, a + 8)[0], 250.0)
        b = a + 4 + 108
        self.assertEqual(struct.unpack_from("<7d", data, b), tuple(float(t) for t in inp.th))
        self.assertEqual(struct.unpack_from("<d", data, b + 56)[0], 0.5)
        self.assertEqual(len(data), b + 64)

    def test_input_round_trip(self):
        inp = plug_flow(2, 1)
        back = plovar_io.parse_input(plovar_io.input_bytes(inp, "PLOVARGRN"), "PLOVARGRN")
        for name in ("coord", "kode", "vel", "ep11", "ep33", "epi", "temp"):
            self.assertEqual(list(getattr(back, name)), list(getattr(inp, name)), name)
        self.assertEqual([tuple(e) for e in back.elnod], inp.elnod)
        self.assertEqual(back.dtgrn, 0.5)
        self.assertEqual(back.materials[0].law, 200)

    def test_arrays_of_the_wrong_length_are_refused(self):
        inp = plug_flow(1, 1)
        inp.temp = [20.0]
        with self.assertRaises(ValueError):
            plovar_io.input_bytes(inp)
        inp = plug_flow(1, 1)
        inp.elnod = [(1, 2, 3)]
        with self.assertRaises(ValueError):
            plovar_io.input_bytes(inp)

    def test_log_names(self):
        self.assertEqual([plovar_io.log_name(k) for k in (0, 19, 20, -1)],
                         ["solver_1.log", "solver_20.log", "solver.log", "solver.log"])


class Calls(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        require_built()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pframe_py_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def subdir(self, name):
        path = os.path.join(self.dir, name)
        os.mkdir(path)
        return path

    def test_round_trip_through_the_library(self):
        inp = plug_flow()
        out = plovar_io.run(inp, self.dir, "PLOVARGRN", 4, host=HOST)
        self.assertEqual(os.path.getsize(os.path.join(self.dir, "solver.tmp")),
                         36 + 140 * inp.nnod)
        self.assertEqual((out.fric, out.nnod, out.ncorn, out.nel),
                         (inp.fric, inp.nnod, inp.ncorn, inp.nel))
        self.assertEqual(out.coord, [tuple(map(float, p)) for p in inp.coord])
        self.assertEqual(out.kode, inp.kode)
        for i in range(inp.nnod):
            e11, e22, e12, e33 = inp.ep11[i], inp.ep22[i], inp.ep12[i], inp.ep33[i]
            # The engineering shear 12 counts once, as in the effective rate.
            epi = math.sqrt(e12 * e12 + C23 * ((e33 - e11) ** 2 + (e22 - e33) ** 2
                                               + (e11 - e22) ** 2))
            self.assertAlmostEqual(out.epi[i], epi, places=14)
        self.assertEqual((out.res1, out.res2), (0.0, 0.0))  # fresh process: no full step yet
        self.assertTrue(os.path.exists(os.path.join(self.dir, "solver_1.log")))

    def test_full_step_keeps_the_plug_flow(self):
        out = plovar_io.run(plug_flow(), self.dir, "PLOVAR", 19, host=HOST)
        for u, v in out.vel:
            self.assertAlmostEqual(u, 0.0, places=4)
            self.assertAlmostEqual(v, 1.0, places=4)
        self.assertTrue(os.path.exists(os.path.join(self.dir, "solver_20.log")))
        self.assertGreater(out.res1, 0.0)

    def test_one_call_per_slot_and_directory(self):
        """While a call of a slot runs in a directory (here: this process holds its lock), a
        second call of that slot stops at once naming it, through the host program and through
        the module; another slot runs beside it, and the slot is free again afterwards."""
        inp = plug_flow()
        plovar_io.write_input(self.dir, inp, "PLOVAR")
        busy = "is already running in this directory (pid %d)" % os.getpid()
        with plovar_io.slot_lock(self.dir, "PLOVAR", 3):
            done = subprocess.run([HOST, "PLOVAR", "3"], cwd=self.dir, capture_output=True,
                                  text=True, timeout=60)
            self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
            self.assertIn("a plovar call of the slot logging to solver_4.log " + busy,
                          done.stdout)
            with open(os.path.join(self.dir, plovar_io.SOLVER_FILE), "rb") as f:
                self.assertEqual(plovar_io.parse_input(f.read()).nnod, inp.nnod)  # untouched
            with self.assertRaises(plovar_io.PlovarError) as caught:
                plovar_io.run(inp, self.dir, "PLOVAR", 3, host=HOST)
            self.assertIn(busy, str(caught.exception))
            self.assertEqual(caught.exception.returncode, 1)
            self.assertGreater(plovar_io.run(inp, self.subdir("beside"), "PLOVAR", 3,
                                             host=HOST).res1, 0.0)
            self.assertGreater(plovar_io.run(inp, self.dir, "PLOVAR", 4, host=HOST).res1, 0.0)
        self.assertGreater(plovar_io.run(inp, self.dir, "PLOVAR", 3, host=HOST).res1, 0.0)

    def test_call_without_host_program_goes_through_ctypes(self):
        saved = os.environ.pop("PLOVAR_HOST", None)
        try:
            # No host program ("" names none; None would find one): the ctypes child.
            out = plovar_io.run(plug_flow(1, 1), self.dir, "PLOVARGRN", host="", lib=LIB)
            self.assertEqual(out.nnod, plug_flow(1, 1).nnod)
            with self.assertRaises(plovar_io.PlovarError):
                plovar_io.call(self.dir, "PLOVAR", lib="", host="")
        finally:
            if saved is not None:
                os.environ["PLOVAR_HOST"] = saved

    def test_malformed_inputs_end_the_child_only(self):
        good_dir = self.subdir("good")
        good = plug_flow(1, 2)
        n, e = good.nnod, good.nel
        data = plovar_io.input_bytes(good)
        nmat_at = 20 + 108 * n + 24 * e
        th_at = nmat_at + 4 + 108

        def patched(fmt, offset, *values):
            b = bytearray(data)
            struct.pack_into(fmt, b, offset, *values)
            return bytes(b)

        def elnod(e_, k, value):
            return patched("<i", 20 + 108 * n + 24 * (e_ - 1) + 4 * (k - 1), value)

        apart = plovar_io.SolverInput(
            coord=[(0, 0), (1, 0), (0, 1), (5, 5), (6, 5), (5, 6)] + [(9, 9)] * 6,
            elnod=[(1, 2, 3, 7, 8, 9), (4, 5, 6, 10, 11, 12)], ncorn=6,
            materials=good.materials)
        cases = [
            ("missing file", None, "PLOVAR", r"solver\.tmp.*cannot be opened"),
            ("empty file", b"", "PLOVAR", r"solver\.tmp.*ends inside fric"),
            ("cut in a node", data[:20 + 108 + 50], "PLOVAR", r"solver\.tmp.*node block 2 of"),
            ("cut in the elements", data[:nmat_at - 3], "PLOVAR",
             r"solver\.tmp.*element block %d of %d" % (e, e)),
            ("cut before th5", data[:th_at + 32], "PLOVAR", r"solver\.tmp.*th5"),
            ("no dtgrn", data, "PLOVARGRN", r"solver\.tmp.*dtgrn"),
            ("negative nnod", patched("<i", 8, -1), "PLOVAR", r"solver\.tmp.*nnod = -1"),
            ("negative nel", patched("<i", 16, -3), "PLOVAR", r"solver\.tmp.*nel = -3"),
            ("ncorn above nnod", patched("<i", 12, n + 1), "PLOVAR", r"solver\.tmp.*ncorn"),
            ("nmat 3", patched("<i", nmat_at, 3), "PLOVAR", r"solver\.tmp.*nmat = 3"),
            ("negative nmat", patched("<i", nmat_at, -1), "PLOVAR", r"solver\.tmp.*nmat = -1"),
            ("node 0", elnod(1, 4, 0), "PLOVAR", r"solver\.tmp.*elnod\(4,1\) = 0"),
            ("negative node", elnod(2, 1, -2), "PLOVAR", r"solver\.tmp.*elnod\(1,2\) = -2"),
            ("node above nnod", elnod(3, 6, n + 1), "PLOVAR",
             r"solver\.tmp.*elnod\(6,3\) = %d" % (n + 1)),
            ("corner above ncorn", elnod(1, 2, n), "PLOVAR", r"solver\.tmp.*elnod\(2,1\)"),
            ("unconnected mesh", plovar_io.input_bytes(apart), "PLOVAR",
             r"solver\.tmp.*not all connected.*element 2"),
            ("NaN temperature", patched("<d", 20 + 108 * 2 + 52, math.nan), "PLOVAR",
             r"solver\.tmp.*node 3 temp = nan is not a finite number"),
            ("NaN speed", patched("<d", 20 + 28, math.nan), "PLOVAR",
             r"solver\.tmp.*node 1 vel\(1\) = nan"),
            ("infinite heat transfer", patched("<d", th_at, math.inf), "PLOVAR",
             r"solver\.tmp.*th1 = inf"),
            ("unknown law", patched("<i", nmat_at + 4, 7), "PLOVAR",
             r"solver\.tmp.*element 1 uses material record 1 with law code 7"),
            ("no elements", plovar_io.input_bytes(
                plovar_io.SolverInput(coord=[(0, 0)], elnod=[], ncorn=1)), "PLOVAR",
             r"solver\.tmp.*nel = 0"),
        ]
        for name, content, routine, message in cases:
            with self.subTest(name):
                bad_dir = self.subdir(name.replace(" ", "_"))
                path = os.path.join(bad_dir, "solver.tmp")
                if content is not None:
                    with open(path, "wb") as f:
                        f.write(content)
                with self.assertRaises(plovar_io.PlovarError) as caught:
                    plovar_io.call(bad_dir, routine, 0, host=HOST)
                self.assertEqual(caught.exception.returncode, 1)
                self.assertRegex(str(caught.exception), message)
                if content is None:
                    self.assertFalse(os.path.exists(path))
                else:
                    with open(path, "rb") as f:
                        self.assertEqual(f.read(), content)  # never half-written
                left = [n for n in os.listdir(bad_dir) if n != ".plovar_solver_1.log.lock"]
                self.assertEqual(left, [] if content is None else ["solver.tmp"])
                out = plovar_io.run(good, good_dir, "PLOVAR", 0, host=HOST)
                self.assertEqual(out.nnod, n)


def upsetting():
    """A block r, z = 0..20 pressed by the upper platen at speed 10 onto a fixed lower one: the
    node on the axis at the lower platen stays at rest, so the strain and temperature criteria
    never settle and the iteration stops at its limit."""
    coord, elnod, ncorn = rectangle(2, 4, 20.0, 20.0)
    kode = [10 if z in (0.0, 20.0) else 5 if r == 0 else 0 for r, z in coord]
    inp = plug_flow()
    return plovar_io.SolverInput(
        coord=coord, elnod=elnod, ncorn=ncorn, kode=kode,
        vel=[(0.0, -10.0 if z == 20.0 else 0.0) for r, z in coord], temp=[20.0] * len(coord),
        materials=inp.materials, th=inp.th)


def steep_die():
    """The drawing step through a die of half-angle 75 deg at 50 % reduction on a mesh of 2
    radial cells: the flow settles, but material stalls in the corner of the die below a
    quarter of the entry speed, so the strain and temperatures are never recomputed and their
    criteria stay at 1."""
    import drawing
    p = drawing.Process(alpha_deg=75.0)
    p.r1 = p.r0 * math.sqrt(0.5)
    return drawing.build(p, 2)


LOG_COLUMNS = (("Krit_Gs", 6, 0.001), ("Krit_V", 19, 0.0005), ("Krit_Def", 32, 0.001),
               ("Krit_t", 45, 0.001))


def criteria_above(directory, slot):
    """Names of the criteria at or above their thresholds on the last iteration line of the
    call's log."""
    with open(os.path.join(directory, plovar_io.log_name(slot))) as f:
        lines = [line for line in f if line[:6].strip().isdigit()]
    last = lines[-1]
    return [name for name, at, limit in LOG_COLUMNS if float(last[at:at + 13]) >= limit]


def crawling_plug_flow():
    """The plug flow at 1e-9 of its speed: every upstream walk of the strain trace creeps at the
    speed floor and is cut off."""
    inp = plug_flow()
    inp.vel = [(0.0, 1e-9)] * inp.nnod
    return inp


class Status(unittest.TestCase):
    """The status of a call on the output object: unconverged, trace_cut."""

    @classmethod
    def setUpClass(cls):
        require_built()

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="pframe_status_")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_status_of_whole_calls_through_both_children(self):
        """Calls made to end each way: settled, flow unsettled (a node at rest keeps the
        velocities jumping), strain frozen (strain and thermal criteria never recomputed while
        the flow settled), trace cut. What is missed is what the last log line shows above its
        threshold."""
        cases = [
            ("plug flow", plug_flow(), False, "settled", False),
            ("upsetting on a fixed platen", upsetting(), True, "flow_unsettled", False),
            ("steep die", steep_die(), True, "strain_frozen", False),
            ("crawling plug flow", crawling_plug_flow(), False, "settled", True),
        ]
        for name, inp, unconverged, status, trace_cut in cases:
            for child in ("host", "ctypes"):
                with self.subTest(name, child=child):
                    host = HOST if child == "host" else ""
                    saved = os.environ.pop("PLOVAR_HOST", None) if child == "ctypes" else None
                    try:
                        out = plovar_io.run(inp, self.dir, "PLOVAR", 6, host=host, lib=LIB)
                    finally:
                        if saved is not None:
                            os.environ["PLOVAR_HOST"] = saved
                    self.assertEqual((out.unconverged, out.status, out.trace_cut),
                                     (unconverged, status, trace_cut))
                    self.assertEqual(out.nnod, inp.nnod)  # the results are there either way
                    above = criteria_above(self.dir, 6)
                    self.assertEqual(bool(above), unconverged)
                    self.assertEqual(re.findall(r"(Krit_\w+) [-\d.E+]+ >= ", out.missed), above)
                    if status == "strain_frozen":
                        self.assertRegex(out.missed, r"^Krit_Def .* \(never updated\), "
                                                     r"Krit_t .* \(never updated\)$")
                    self.assertEqual(plovar_io.read_status(self.dir, "PLOVAR", 6),
                                     (unconverged, trace_cut))
                    # The file alone never claims a settled iteration.
                    alone = plovar_io.read_output(self.dir)
                    self.assertEqual((alone.unconverged, alone.status, alone.trace_cut),
                                     (None, plovar_io.UNKNOWN, None))
                    self.assertEqual(alone.vel, out.vel)

    def test_host_program_prints_the_status_and_exits_3_only_when_strict(self):
        plovar_io.write_input(self.dir, upsetting())
        done = plovar_io.call(self.dir, "PLOVAR", 2, host=HOST)
        self.assertEqual(done.returncode, 0)
        self.assertTrue(done.unconverged)
        self.assertRegex(done.stdout, r"^PLOVAR returned 0\nPLOVAR status >> unconverged: "
                                      r"stopped after iteration 81 ")
        plovar_io.write_input(self.dir, upsetting())
        strict = subprocess.run([HOST, "--lib", LIB, "--strict", "PLOVAR", "2"], cwd=self.dir,
                                capture_output=True, text=True)
        self.assertEqual(strict.returncode, 3)
        plovar_io.write_input(self.dir, plug_flow())
        strict = subprocess.run([HOST, "--lib", LIB, "--strict", "PLOVAR", "2"], cwd=self.dir,
                                capture_output=True, text=True)
        self.assertEqual((strict.returncode, strict.stdout), (0, "PLOVAR returned 0\n"))

    def test_unconverged_lines_of_both_verdicts_and_of_an_older_library(self):
        head = " status >> unconverged: stopped after iteration 81 with a criterion at or above "\
               "its threshold"
        cases = [
            (head + "; flow settled; missed: Krit_Def 1.23E-02 >= 1.00E-03 (frozen since "
             "iteration 25)", "strain_frozen", "Krit_Def 1.23E-02 >= 1.00E-03 (frozen since "
             "iteration 25)"),
            (head + "; flow unsettled; missed: Krit_V 2.00E-03 >= 5.00E-04", "flow_unsettled",
             "Krit_V 2.00E-03 >= 5.00E-04"),
            (head, "flow_unsettled", head[len(" status >> unconverged: "):]),
        ]
        for line, status, missed in cases:
            with self.subTest(status=status):
                self.assertEqual(plovar_io.parse_unconverged(line), (status, missed))

    def test_status_lines_are_read_from_the_call_log(self):
        with open(os.path.join(self.dir, "solver_1.log"), "w") as f:
            f.write(" iter       Krit_Gs        Krit_V        Krit_Def       Krit_t \n"
                    "  status >> unconverged: indented, not a status line\n"
                    " status >> trace cut: 3 of 12 upstream walks of the last strain trace "
                    "cut off\n"
                    " solve >> " + "*" * 53 + "\n")
        self.assertEqual(plovar_io.read_status(self.dir, "PLOVARGRN", 9), (False, True))
        self.assertEqual(plovar_io.read_status(self.dir, "PLOVAR", 0), (False, True))


if __name__ == "__main__":
    unittest.main()
