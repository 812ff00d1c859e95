"""Where the tools find kestriva, plovar_host and libplovar.so (fe2d.programs), and the command
lines they print for the user to run later (fe2d.invocation).

The places are made in a temporary folder: programs on a PATH of their own, an installed
prefix, a checkout with its build folder; the environment and the module's checkout are set for
each case and restored."""
import os
import pathlib
import shutil
import sys
import tempfile
import unittest
from unittest import mock

from fe2d import invocation, programs

VARIABLES = ("KESTRIVA", "PLOVAR_HOST", "PLOVAR_LIB")


def touch(path, executable=True):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text("#!/bin/sh\n")
    path.chmod(0o755 if executable else 0o644)
    return path


class FindPrograms(unittest.TestCase):
    def setUp(self):
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="fe2d_programs_"))
        self.addCleanup(shutil.rmtree, self.root)
        self.given = self.root / "given"
        self.env_dir = self.root / "from_variable"
        self.prefix = self.root / "prefix"          # installed: bin/ on the PATH, lib/ beside
        self.venv = self.root / "venv"              # the running Python environment's prefix
        self.checkout = self.root / "checkout"      # a repository with its build folder
        (self.checkout / "plovar_io").mkdir(parents=True)
        touch(self.checkout / "CMakeLists.txt", executable=False)
        for name in programs.VARIABLES:
            for folder in (self.given, self.env_dir):
                touch(folder / name)
            touch(self.checkout / "build" / programs.IN_BUILD[name])
        touch(self.prefix / "bin" / programs.KESTRIVA)
        touch(self.prefix / "bin" / programs.HOST)
        touch(self.prefix / "lib" / programs.LIBRARY, executable=False)
        touch(self.venv / "lib" / "x86_64-linux-gnu" / programs.LIBRARY, executable=False)
        self.empty = self.root / "empty_bin"
        self.empty.mkdir()

    def place(self, path=None, variables=(), installed=True, checkout=True):
        """The environment of one case: PATH (the prefix's bin/, or an empty folder), the
        variables named set to the programs of env_dir, the running prefix and checkout."""
        environment = {k: v for k, v in os.environ.items() if k not in VARIABLES}
        environment["PATH"] = str(path or (self.prefix / "bin" if installed else self.empty))
        for name in variables:
            environment[programs.VARIABLES[name]] = str(self.env_dir / name)
        return [mock.patch.dict(os.environ, environment, clear=True),
                mock.patch.object(sys, "prefix", str(self.venv)),
                mock.patch.object(programs, "TOP",
                                  self.checkout if checkout else self.root / "no_checkout")]

    def find(self, name, patches, given=None, build=None):
        with patches[0], patches[1], patches[2]:
            return programs.find(name, given, build)

    def test_the_first_place_that_has_it_is_taken(self):
        library, kestriva, host = programs.LIBRARY, programs.KESTRIVA, programs.HOST
        build = self.checkout / "build"
        cases = [
            # name, given, build folder given, variables set, prefix on PATH, expected
            (kestriva, self.given / kestriva, None, (kestriva, host, library), True,
             self.given / kestriva),
            (kestriva, None, build, (kestriva,), True, build / "kestriva" / "kestriva"),
            (kestriva, None, None, (kestriva,), True, self.env_dir / kestriva),
            (host, None, None, (library,), True, self.prefix / "bin" / host),
            (library, None, None, (host,), True, self.prefix / "lib" / library),
            (library, None, None, (library,), True, self.env_dir / library),
            (library, None, None, (), False,
             self.venv / "lib" / "x86_64-linux-gnu" / library),
            (kestriva, None, None, (), False, build / "kestriva" / "kestriva"),
            (host, None, None, (), False, build / "tools" / "plovar_host"),
        ]
        for name, given, in_build, variables, installed, expected in cases:
            with self.subTest(name=name, given=given, build=in_build, variables=variables,
                              installed=installed):
                found = self.find(name, self.place(variables=variables, installed=installed),
                                  given, in_build)
                self.assertEqual(found, str(expected.resolve()))

    def test_a_path_given_or_named_that_is_missing_stops(self):
        missing = self.root / "nowhere" / "kestriva"
        for given, variables, fragment in (
                (missing, (), f"kestriva given: {missing} does not exist"),
                (None, (programs.KESTRIVA,),
                 f"named by KESTRIVA in the environment: {self.root / 'gone'} does not exist")):
            with self.subTest(fragment):
                patches = self.place(variables=variables)
                with patches[0]:
                    os.environ["KESTRIVA"] = str(self.root / "gone")
                    with patches[1], patches[2], self.assertRaises(programs.ProgramNotFound) \
                            as caught:
                        programs.find(programs.KESTRIVA, given)
                self.assertIn(fragment, str(caught.exception))
                self.assertTrue(caught.exception.named)

    def test_a_program_found_nowhere_names_every_place_searched(self):
        (self.checkout / "build" / "tools" / "plovar_host").unlink()
        (self.checkout / "build" / "plovar" / "libplovar.so").unlink()
        for name, places in (
                (programs.HOST, ["the environment variable PLOVAR_HOST (not set)",
                                 f"the PATH ({self.empty})", str(self.venv / "bin" / "plovar_host"),
                                 str(self.checkout / "build" / "tools" / "plovar_host")]),
                (programs.LIBRARY, ["the environment variable PLOVAR_LIB (not set)",
                                    str(self.venv / "lib" / "libplovar.so"),
                                    str(self.venv / "lib64" / "libplovar.so"),
                                    str(self.checkout / "build" / "plovar" / "libplovar.so")])):
            with self.subTest(name):
                (self.venv / "lib" / "x86_64-linux-gnu" / programs.LIBRARY).unlink(
                    missing_ok=True)
                with self.assertRaises(programs.ProgramNotFound) as caught:
                    self.find(name, self.place(installed=False))
                message = str(caught.exception)
                self.assertTrue(message.startswith(f"{name} not found; searched: "))
                for place in places:
                    self.assertIn(place, message)
                self.assertFalse(caught.exception.named)

    def test_an_installation_has_no_checkout_build_folder(self):
        with self.assertRaises(programs.ProgramNotFound) as caught:
            self.find(programs.KESTRIVA, self.place(installed=False, checkout=False))
        self.assertNotIn("build folder", str(caught.exception))


class ProgramsOfAScheduleFile(unittest.TestCase):
    """The [programs] table of a schedule file: paths from the file's folder, wherever the
    command runs; the table is no value of the schedule (a study does not vary it)."""

    def setUp(self):
        self.folder = pathlib.Path(tempfile.mkdtemp(prefix="fe2d_schedule_"))
        self.addCleanup(shutil.rmtree, self.folder)
        example = programs.TOP / "examples" / "drawing" / "schedule_3pass.toml"
        self.text = example.read_text()

    def write(self, table):
        path = self.folder / "lines" / "schedule.toml"
        path.parent.mkdir(exist_ok=True)
        path.write_text(self.text.replace("[bar]", table + "\n[bar]", 1))
        return path

    def test_paths_are_taken_from_the_file_s_folder(self):
        from drawing import schedule_file
        from drawing.schedule_run import run_file

        path = self.write('[programs]\nhost = "../bin/plovar_host"\nlib = "lib/libplovar.so"\n')
        self.addCleanup(os.chdir, os.getcwd())
        os.chdir(self.folder)       # the file named from here: lines/schedule.toml
        schedule = schedule_file.load(path.relative_to(self.folder))
        self.assertEqual({role: os.path.normpath(p) for role, p in schedule.programs.items()},
                         {"host": str(self.folder / "bin" / "plovar_host"),
                          "lib": str(path.parent / "lib" / "libplovar.so")})
        self.assertFalse(any(k.startswith("programs") for k in schedule_file.flat_values(path)))
        with self.assertRaises(programs.ProgramNotFound) as caught:
            run_file(path, out=str(self.folder / "out"))
        self.assertIn(f"plovar_host given: {self.folder / 'bin' / 'plovar_host'} does not exist",
                      str(caught.exception))
        self.assertFalse((self.folder / "out").exists())

    def test_a_bad_table_names_the_file_and_the_item(self):
        from drawing.schedule_file import ScheduleError, load

        for table, fragment in (('[programs]\nkestriva = "k"\n', "[programs]: unknown item"),
                                ('[programs]\nhost = 3\n', "[programs] host: expected a path")):
            with self.subTest(table):
                path = self.write(table)
                with self.assertRaises(ScheduleError) as caught:
                    load(path)
                self.assertIn(f"{path}: {fragment}", str(caught.exception))


class PrintedCommands(unittest.TestCase):
    """A command line printed for later runs as the user ran the tools, working from any
    folder."""

    def setUp(self):
        self.addCleanup(setattr, invocation, "_umbrella", invocation._umbrella)

    def test_the_umbrella_command_is_printed_as_run(self):
        invocation.ran_umbrella(["fe2d"])
        with mock.patch.object(invocation, "needs_python_path", return_value=False):
            self.assertEqual(invocation.command_line("study", "status", "/runs/my study"),
                             "fe2d study status '/runs/my study'")
            self.assertEqual(invocation.program_name("study"), "fe2d study")
        invocation.ran_umbrella([sys.executable, "-m", "fe2d"])
        with mock.patch.object(invocation, "needs_python_path", return_value=True):
            top = str(programs.TOP)
            self.assertEqual(invocation.command_line("study", "run", "s.toml"),
                             f"PYTHONPATH={top} {sys.executable} -m fe2d study run s.toml")

    def test_a_module_run_names_this_interpreter_and_the_checkout_where_needed(self):
        invocation._umbrella = None
        top = str(programs.TOP)
        for needed, prefix in ((True, f"PYTHONPATH={top} "), (False, "")):
            with self.subTest(needed=needed), mock.patch.object(
                    invocation, "needs_python_path", return_value=needed):
                self.assertEqual(invocation.command_line("study", "status", "d"),
                                 f"{prefix}{sys.executable} -m study status d")
                environment = invocation.child_environment({"PATH": "/bin"})
                self.assertEqual(environment.get("PYTHONPATH"), top if needed else None)

    def test_the_checkout_is_needed_only_where_the_interpreter_lacks_it(self):
        top = os.path.realpath(programs.TOP)
        cases = [  # sys.path after its first entry, PYTHONPATH, needed
            (["/usr/lib/python3.11", top], "", False),    # installed (or a .pth file)
            (["/usr/lib/python3.11"], "", True),           # found in the current folder only
            ([top, "/usr/lib/python3.11"], top, True),     # found through PYTHONPATH only
        ]
        for path, python_path, needed in cases:
            with self.subTest(path=path, python_path=python_path), \
                    mock.patch.object(sys, "path", ["/somewhere"] + path), \
                    mock.patch.dict(os.environ, {"PYTHONPATH": python_path}):
                self.assertEqual(invocation.needs_python_path(), needed)


if __name__ == "__main__":
    unittest.main()
