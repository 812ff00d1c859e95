"""The installed tree, tried as a user tries it, from folders outside the repository.

`cmake --install` into a temporary prefix: the programs, the library with its versioned soname,
the header, the CMake package and the pkg-config file. A C host built against the prefix, once
through find_package(plovar CONFIG) and once through pkg-config, calls PLOVAR on the drawing
example's step and PLOVARFLOW; its results are those of the build's own host program, bit for
bit. The Python tools installed with `pip install --no-build-isolation .` (nothing fetched:
PIP_NO_INDEX) into a temporary virtual environment made with --system-site-packages; with the
prefix's bin/ on the PATH and no variable naming a program, the installed command `fe2d` runs
the indentation example (with the installed kestriva), a two-case study and the 3-pass
schedule, and the notebook functions give the same tables; the schedule's files are those of
the build's programs, byte for byte.

Registered by tests/install/CMakeLists.txt for the plain build, with FE2D_SOURCE_DIR,
FE2D_BUILD_DIR and FE2D_LIBDIR in the environment.
"""
import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import tomllib
import unittest

import pandas as pd

SOURCE = pathlib.Path(os.environ["FE2D_SOURCE_DIR"])
BUILD = pathlib.Path(os.environ["FE2D_BUILD_DIR"])
LIBDIR = os.environ.get("FE2D_LIBDIR", "lib")
BUILD_HOST = BUILD / "tools" / "plovar_host"
BUILD_LIB = BUILD / "plovar" / "libplovar.so"
# Variables that would name a program or the packages: the installed tools must do without.
CLEARED = ("PYTHONPATH", "KESTRIVA", "KESTRIVA_EXE", "PLOVAR_LIB", "PLOVAR_HOST",
           "PLOVAR_SOLVER", "VIRTUAL_ENV", "PYTHONHOME")
# The law of the drawing example for PLOVARFLOW, and where it is asked (host.c).
FLOW_LAW, FLOW_CF, FLOW_AT = 200, (500.0, 0.0, 0.0, 20.0, 0.15, 0.0, 0.0), (10.0, 0.3, 20.0)
# A small indentation input (the example's materials and cone on a grid a few elements wide):
# a run takes well under a second.
TINY = {"nPeriod": 2, "nyLayer1": 2, "nyLayer2": 2, "Width": 0.003, "nx": 8, "nxFine": 5,
        "fineFrac": 0.5, "nLoad": 2, "nStep": 6, "kUnload": 3, "dLoad.1": 0.0003,
        "dLoad.2": -0.0003}


def run(command, **options):
    """Runs command; a failure shows its output."""
    done = subprocess.run([str(c) for c in command], capture_output=True, text=True,
                          timeout=600, **options)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(map(str, command))} ended with status "
                             f"{done.returncode}:\n{done.stdout}\n{done.stderr}")
    return done


def python_packages():
    """The top-level packages of the distribution, as pyproject.toml lists them."""
    with open(SOURCE / "pyproject.toml", "rb") as stream:
        packages = tomllib.load(stream)["tool"]["setuptools"]["packages"]
    return sorted({name.split(".")[0] for name in packages})


class InstalledTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = pathlib.Path(tempfile.mkdtemp(prefix="fe2d_installed_"))
        cls.prefix = cls.root / "prefix"
        run(["cmake", "--install", BUILD, "--prefix", cls.prefix])
        cls.venv = cls.root / "venv"
        # Without a pip of its own (making one takes longer than the rest of the test): the
        # environment's interpreter runs Debian's pip, the same pip, which installs into it.
        run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", "--without-pip",
             cls.venv])
        # The distribution's files in a folder of their own, so that the build leaves nothing
        # in the repository.
        tree = cls.root / "source"
        tree.mkdir()
        for name in ("pyproject.toml", "README.md"):
            shutil.copy(SOURCE / name, tree / name)
        for package in python_packages():
            shutil.copytree(SOURCE / package, tree / package,
                            ignore=shutil.ignore_patterns("__pycache__"))
        cls.env = {k: v for k, v in os.environ.items() if k not in CLEARED}
        cls.env.update(PATH=os.pathsep.join([str(cls.prefix / "bin"), str(cls.venv / "bin"),
                                             "/usr/bin", "/bin"]),
                       PIP_NO_INDEX="1", PIP_NO_CACHE_DIR="1", MPLBACKEND="Agg")
        run([cls.venv / "bin" / "python", "-m", "pip", "install", "--no-build-isolation", "."],
            cwd=tree, env=cls.env)
        cls.work = cls.root / "work"     # outside the repository
        cls.work.mkdir()
        cls.step = cls.example_step()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    @classmethod
    def example_step(cls):
        """The drawing example's "solver.tmp" (input layout), and the build's host program's
        call on it: (input bytes, output bytes, output)."""
        import drawing
        import plovar_io

        folder = cls.root / "step_by_build"
        folder.mkdir()
        state = plovar_io.input_bytes(drawing.build(drawing.Process(), 6))
        (folder / plovar_io.SOLVER_FILE).write_bytes(state)
        run([BUILD_HOST, "--lib", BUILD_LIB, "--dir", folder, "PLOVAR", "0"])
        output = (folder / plovar_io.SOLVER_FILE).read_bytes()
        return state, output, plovar_io.parse_output(output)

    def fe2d(self, *args, cwd=None, check=True, env=None):
        command = [self.venv / "bin" / "fe2d", *args]
        if check:
            return run(command, cwd=cwd or self.work, env=env or self.env)
        return subprocess.run([str(c) for c in command], cwd=cwd or self.work,
                              env=env or self.env, capture_output=True, text=True, timeout=600)

    def check_c_host(self, host, name, env=None):
        """The C host's call on the example step: the build's results, bit for bit."""
        from plovar_io.flow_stress import flow_stress

        state, output, expected = self.step
        folder = self.root / name
        folder.mkdir()
        (folder / "solver.tmp").write_bytes(state)
        done = run([host, folder], env=env)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[0], "PLOVAR returned 0")
        words = lines[1].split()
        self.assertEqual(words[::2], ["res1", "res2"])
        self.assertEqual([float(w) for w in words[1::2]], [expected.res1, expected.res2])
        self.assertEqual((folder / "solver.tmp").read_bytes(), output)
        sigma = flow_stress(FLOW_LAW, FLOW_CF, *FLOW_AT, lib=str(BUILD_LIB))
        words = lines[2].split()
        self.assertEqual(words[:4], ["PLOVARFLOW", "returned", "1", "sigma"])
        self.assertEqual(float(words[4]), sigma)
        self.assertTrue((folder / "solver_1.log").is_file())

    def test_prefix_holds_programs_library_header_and_packages(self):
        for path in ("bin/kestriva", "bin/plovar_host", f"{LIBDIR}/libplovar.so",
                     "include/plovar.h", f"{LIBDIR}/cmake/plovar/plovarConfig.cmake",
                     f"{LIBDIR}/cmake/plovar/plovarConfigVersion.cmake",
                     f"{LIBDIR}/pkgconfig/plovar.pc"):
            with self.subTest(path):
                self.assertTrue((self.prefix / path).is_file())
        library = self.prefix / LIBDIR / "libplovar.so"
        self.assertEqual(os.path.realpath(library),
                         str((self.prefix / LIBDIR / "libplovar.so.1.0.0").resolve()))
        dynamic = run(["readelf", "-d", library]).stdout
        self.assertIn("Library soname: [libplovar.so.1]", dynamic)

    def test_c_host_built_with_the_cmake_package(self):
        build = self.root / "host_cmake"
        run(["cmake", "-S", SOURCE / "tests" / "install" / "host", "-B", build,
             f"-DCMAKE_PREFIX_PATH={self.prefix}"], env=self.env)
        run(["cmake", "--build", build], env=self.env)
        self.check_c_host(build / "host", "step_cmake")

    def test_c_host_built_with_pkg_config(self):
        env = dict(self.env, PKG_CONFIG_PATH=str(self.prefix / LIBDIR / "pkgconfig"))
        self.assertEqual(run(["pkg-config", "--modversion", "plovar"], env=env).stdout.strip(),
                         "1.0.0")
        flags = run(["pkg-config", "--cflags", "--libs", "plovar"], env=env).stdout.split()
        host = self.root / "host_pkg_config"
        run(["cc", "-std=c11", "-Wall", "-Werror", SOURCE / "tests" / "install" / "host" /
             "host.c", *flags, "-o", host], env=env)
        self.check_c_host(host, "step_pkg_config",
                          dict(env, LD_LIBRARY_PATH=str(self.prefix / LIBDIR)))

    def test_installed_host_program_loads_the_library_beside_it(self):
        """plovar_host of the prefix without --lib or PLOVAR_LIB: the prefix's library (the
        loader's log names the file), with the build's results."""
        state, output, _ = self.step
        folder = self.root / "step_installed_host"
        folder.mkdir()
        (folder / "solver.tmp").write_bytes(state)
        done = run(["plovar_host", "--dir", folder, "PLOVAR"], env=dict(self.env, LD_DEBUG="files"))
        self.assertIn("PLOVAR returned 0", done.stdout)
        library = self.prefix / LIBDIR / "libplovar.so.1"
        self.assertIn(f"file={library} [0];  dynamically loaded by plovar_host", done.stderr)
        self.assertEqual((folder / "solver.tmp").read_bytes(), output)

    def test_indentation_example(self):
        """kestriva from the PATH on the example, `fe2d post indentation` on its folder, and
        post.analyse_indentation on it: the hardness and modulus of the command's table."""
        folder = self.work / "indentation"
        folder.mkdir()
        shutil.copy(SOURCE / "examples" / "indentation" / "inp.dat", folder / "inp.dat")
        run(["kestriva"], cwd=folder, stdin=subprocess.DEVNULL, env=self.env)
        self.fe2d("post", "indentation", "indentation")
        table = pd.read_csv(folder / "oliver_pharr.csv")
        self.assertTrue((table["H_GPa"] > 0).all() and len(table) >= 1)
        done = run([self.venv / "bin" / "python", "-c",
                    "import json, post\n"
                    "outcome = post.analyse_indentation('indentation')\n"
                    "print(json.dumps({k: [f.H, f.E_r] for k, f in outcome.fits.items()}))"],
                   cwd=self.work, env=self.env)
        fits = json.loads(done.stdout)
        for _, row in table.iterrows():   # the table's numbers have 10 digits
            for value, written in zip(fits[str(row["stage"])], (row["H_GPa"], row["E_r_GPa"])):
                self.assertAlmostEqual(value, written, delta=1e-9 * abs(written))

    def test_two_case_study(self):
        """A study file with relative paths, run from another folder through `fe2d study run`,
        and again through study.run_study, which reuses both cases."""
        from post import inpdat

        folder = self.work / "study"
        folder.mkdir()
        values = inpdat.read(SOURCE / "examples" / "indentation" / "inp.dat")
        values.update(TINY)
        inpdat.write(inpdat.complete(values), folder / "tiny_inp.dat")
        (folder / "tiny.toml").write_text('program = "kestriva"\nbase = "tiny_inp.dat"\n'
                                          'out = "results"\n[vary]\nalpha = [65.0, 70.3]\n')
        elsewhere = self.work / "elsewhere"
        elsewhere.mkdir()
        done = self.fe2d("study", "run", "../study/tiny.toml", "--jobs", "2", "--no-progress",
                         cwd=elsewhere)
        self.assertIn("0 of 2 distinct cases reused", done.stdout)
        table = pd.read_csv(folder / "results" / "results.csv")
        self.assertEqual(list(table["status"]), ["ok", "ok"])
        self.assertEqual(list(table["alpha_deg"]), [65.0, 70.3])
        self.assertTrue((table["P_max_mN.1"] > 0).all())
        # A blunter cone (larger half-angle) presses more material: a larger load.
        self.assertLess(table["P_max_mN.1"][0], table["P_max_mN.1"][1])
        self.assertEqual(list(elsewhere.iterdir()), [])
        done = run([self.venv / "bin" / "python", "-c",
                    "import study\n"
                    "print(study.run_study('study/tiny.toml').to_json())"],
                   cwd=self.work, env=self.env)
        pd.testing.assert_frame_equal(pd.read_json(done.stdout), table, check_dtype=False)

    def test_three_pass_schedule(self):
        """`fe2d drawing schedule` on the 3-pass example with the installed host program and
        library: the table and every pass's "solver.tmp" of drawing.run_schedule_file with the
        build's programs."""
        import drawing

        example = SOURCE / "examples" / "drawing" / "schedule_3pass.toml"
        self.fe2d("drawing", "schedule", example, "--out", "schedule")
        built = self.root / "schedule_by_build"
        frame = drawing.run_schedule_file(example, str(built), str(BUILD_HOST), str(BUILD_LIB))
        installed = self.work / "schedule"
        pd.testing.assert_frame_equal(pd.read_csv(installed / "schedule.csv"), frame,
                                      check_dtype=False)
        self.assertEqual(list(frame["pass"]), [1, 2, 3])
        for k in (1, 2, 3):
            self.assertEqual((installed / f"pass_{k}" / "solver.tmp").read_bytes(),
                             (built / f"pass_{k}" / "solver.tmp").read_bytes())
        self.assertTrue((installed / "schedule.png").is_file())

    def test_missing_program_is_named_with_the_places_searched(self):
        """Without the prefix on the PATH, nothing is found: the message names each place."""
        env = dict(self.env, PATH=os.pathsep.join([str(self.venv / "bin"), "/usr/bin",
                                                   "/bin"]))
        example = SOURCE / "examples" / "drawing" / "schedule_3pass.toml"
        done = self.fe2d("drawing", "schedule", example, "--out", "nothing", check=False,
                         env=env)
        self.assertEqual(done.returncode, 1, done.stdout + done.stderr)
        for place in ("plovar_host not found; searched", "PLOVAR_HOST (not set)",
                      env["PATH"], str(self.venv / "bin" / "plovar_host")):
            self.assertIn(place, done.stderr)
        self.assertFalse((self.work / "nothing").exists())


if __name__ == "__main__":
    unittest.main()
