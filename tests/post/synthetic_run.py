"""Small indentation runs written in the exact layouts of the program's files, for the tests of
the post-processing package.  The load-depth law is known, so the tests know every value."""
import math
import os

from post.fixed_fields import format_e

ASTERISKS = " " + "*" * 47 + " "
LOG_TITLE = "          Testing of  multi layers materials     "
LOG_HEADER = "  dH,        Load,mN        mStress,MPa  F,mm2 "
GRID_TITLE = "  2d grid generation for multi layers materials "


def e_fields(values, width, digits):
    return "".join(" " + format_e(v, width, digits) for v in values)


def write_lines(path, lines):
    with open(path, "w", encoding="ascii") as stream:
        stream.write("".join(line + "\n" for line in lines))


class PowerLawRun:
    """Loading P = C·h² and unloading P = B·(h - h_f)^m per unloading stage (h in um, P in mN),
    logged the way the run driver logs them."""

    def __init__(self, d_load, n_step, k_unload, alpha_deg=70.3, c=5.0, unload_laws=None):
        self.d_load, self.n_step, self.k_unload = d_load, n_step, k_unload
        self.alpha_deg, self.c = alpha_deg, c
        self.unload_laws = unload_laws or {}      # stage -> (h_f in um, m)
        self.expected = []                        # (kind, stage, step, values) per log line
        self.peaks = {}                           # unloading stage -> (h_max um, P_max mN)
        self.laws = {}                            # unloading stage -> (B, m, h_f)
        self._replay()

    def values(self, d_h, load):
        area = math.pi * (d_h * math.tan(math.radians(self.alpha_deg))) ** 2
        area = max(area, 9.999999682655225e-21)
        return (d_h, -load, -load / 1000.0 / area, area, 350.0 + 10.0 * d_h, 0.01 + d_h)

    def _replay(self):
        d_h, current, peak = 0.0, (0.0,) * 6, (0.0,) * 6
        for stage, d_load in enumerate(self.d_load, start=1):
            if d_load >= 0.0:
                for step in range(1, self.n_step + 1):
                    d_h += d_load / self.n_step
                    current = self.values(d_h, self.c * (d_h * 1000.0) ** 2)
                    self.expected.append(("loading", stage, step, current))
                peak = current
                continue
            h_max, p_max = peak[0] * 1000.0, -peak[1]
            h_f, m = self.unload_laws.get(stage, (0.6 * h_max, 1.5))
            b = p_max / (h_max - h_f) ** m if p_max > 0.0 else 0.0
            self.peaks[stage], self.laws[stage] = (h_max, p_max), (b, m, h_f)
            g = d_load / (self.k_unload * self.n_step)
            for step in range(1, self.k_unload * self.n_step + 1):
                d_h += g
                gap = d_h * 1000.0 - h_f
                current = self.values(d_h, b * gap ** m if gap > 0.0 else 0.0)
                self.expected.append(("unloading", stage, step, current))
                if gap <= 0.0:
                    break
            self.expected.append(("end of unloading", stage, 0, peak))
            current = (peak[0],) + current[1:]
            d_h = peak[0]

    def inp_lines(self):
        lines = ["Run description of a two-material layered specimen",
                 "geometry in mm", "--------------"]
        lines += [f"{v}   {name}" for v, name in (
            (0.002, "hLayer1"), (0.001, "hLayer2"), (3, "nPeriod"), (0.05, "Width"),
            (3, "nyLayer1"), (3, "nyLayer2"), (6, "nx"), (3, "nxFine"), (0.4, "fineFrac"))]
        lines += ["grid grading", "0.5  adaptK", "indenter half-angle, degrees",
                  f"{self.alpha_deg}  alpha", "materials", "material 1: nu eps1 sig1 eps2 sig2",
                  "--------------"]
        lines += ["0.3", "0.002", "400.0", "0.1", "600.0", "material 2"]
        lines += ["0.25", "0.001", "300.0", "0.1", "500.0", "load stages", "nLoad nStep kUnload"]
        lines += [f"{len(self.d_load)} {self.n_step} {self.k_unload}"]
        lines += [f"{d}  dLoad" for d in self.d_load]
        return lines

    def log_lines(self):
        lines = [ASTERISKS, LOG_TITLE, " synthetic run", ASTERISKS, LOG_HEADER]
        lines += [e_fields(values, 13, 6) for _, _, _, values in self.expected]
        return lines + [ASTERISKS]

    def write(self, folder):
        write_lines(os.path.join(folder, "inp.dat"), self.inp_lines())
        write_lines(os.path.join(folder, "log.txt"), self.log_lines())


class SmallGrid:
    """A graded grid of `nx` columns of `m` nodes, numbered column by column from the axis and
    bottom to top, with the corner order and boundary codes of the program's grid."""

    def __init__(self, nx=4, m=3, width=0.03, height=0.01):
        self.nx, self.m = nx, m
        xs = [width * (c / (nx - 1)) ** 1.5 for c in range(nx)]
        ys = [height * r / (m - 1) for r in range(m)]
        self.nodes = [(xs[c], ys[r]) for c in range(nx) for r in range(m)]
        self.codes = [self._code(c, r) for c in range(nx) for r in range(m)]
        self.elements = []
        for c in range(1, nx):
            for r in range(1, m):
                corners = (c * m + r + 1, (c - 1) * m + r + 1, (c - 1) * m + r, c * m + r)
                self.elements.append(corners + (1 + r % 2,))

    def _code(self, c, r):
        top, bottom, axis, outer = r == self.m - 1, r == 0, c == 0, c == self.nx - 1
        for rule, code in ((top and axis, 9), (bottom and axis, 8), (top, 10), (axis, 12),
                           (bottom, 11), (outer, 1)):
            if rule:
                return code
        return 0

    def gr2d_lines(self):
        n_pov = sum(code != 0 for code in self.codes)
        lines = [ASTERISKS, GRID_TITLE, " synthetic grid", ASTERISKS,
                 f" {len(self.nodes):6d} {len(self.elements):6d} {n_pov:6d}"]
        for number, ((x, y), code) in enumerate(zip(self.nodes, self.codes), start=1):
            lines.append(f" {number:4d}" + e_fields((x, y), 13, 6) + f" {code:3d}")
        for number, element in enumerate(self.elements, start=1):
            lines.append(f" {number:5d}" + "".join(f" {v:6d}" for v in element))
        return lines

    def node_values(self, stage):
        """Seventeen values per node: deformed position in um, 0, displacement in um, fields."""
        rows = []
        for i, (x, y) in enumerate(self.nodes):
            ux, uy = 1e-5 * stage * (i % 3), -2e-4 * stage * y / 0.01
            fields = [(-1) ** k * (k + 1) * (i + 1) * 10.0 ** (k % 5 - 2) * stage
                      for k in range(12)]
            rows.append([(x + ux) * 1000.0, (y + uy) * 1000.0, 0.0, ux * 1000.0, uy * 1000.0]
                        + fields)
        return rows

    def visual_lines(self, stage, y_tip=0.0099, alpha_deg=70.3, h=0.012):
        values = self.node_values(stage)
        lines = [e_fields((0.0, 0.0, 0.0, 1.0), 13, 6), " 1 ", " 1 1 0 ",
                 f" {len(self.nodes):5d} {2 * len(self.elements):5d}"]
        lines += [e_fields(row, 12, 6) for row in values]
        for c1, c2, c3, c4, _ in self.elements:
            for triangle in ((c2, c1, c3), (c3, c1, c4)):
                lines += [" 3 ", " " + "".join(f" {n:4d}" for n in triangle)]
        last = values[-1][2:9]
        lines.append(" 3 1 ")
        for point in ((0.0, y_tip * 1000.0),
                      (math.tan(math.radians(alpha_deg)) * h * 1000.0, (y_tip + h) * 1000.0),
                      (0.0, (h + y_tip) * 1000.0)):
            lines.append(e_fields(list(point) + last, 12, 6))
        return lines + [" 3 ", " 1  3  2 "]

    def write(self, folder, stages):
        write_lines(os.path.join(folder, "gr2d.txt"), self.gr2d_lines())
        for stage in stages:
            write_lines(os.path.join(folder, f"visual_{stage}.tmp"), self.visual_lines(stage))
