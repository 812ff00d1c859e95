"""Drawing of a round bar through a conical die: the mesh and the state a host hands over.

The bar (radius R0) enters the mesh at its lower edge z = 0, runs free for a short length,
is reduced in the conical die (half-angle ALPHA) to the radius R1, passes the cylindrical die
land and leaves the mesh at its upper edge, where it is pulled at the drawing speed.

Units as the forming solver expects them: lengths in mm, speeds in m/s (so strain rates come
out per millisecond-metre, which the thermal line scales back), stresses in MPa, thermal data
in SI units (kg/m^3, J/(kg K), W/(m K), W/(m^2 K)), temperatures in degrees C.

Boundary codes, set as a host sets them:
  5   nodes on the axis: radial velocity 0
  73  nodes on the die cone and land: normal penalty, friction, friction power
  10  nodes on the exit plane: axial velocity = drawing speed; reference circle of the force
  0   free surface before and after the die, entry plane (no back pull)

The mesh is a mapped grid of NR radial by NZ axial cells, each cut into two counter-clockwise
six-node triangles; corner nodes are numbered first, row by row from the entry, then the
mid-side nodes. Standard library only; writes "solver.tmp" through the host module plovar_io.
"""

import argparse
import dataclasses
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "python"))

import plovar_io  # noqa: E402  (the host module of the repository)


@dataclasses.dataclass
class Process:
    """The drawing process: die, bar, friction, material and thermal data."""

    r0: float = 10.0            # entry radius of the bar (mm)
    r1: float = 9.0             # exit radius = die land radius (mm)
    alpha_deg: float = 8.0      # die half-angle (degrees)
    land: float = 2.0           # length of the die land (mm)
    free_in: float = 4.0        # free bar length before the die (mm)
    free_out: float = 4.0       # free bar length after the land (mm)
    speed: float = 0.5          # drawing speed at the exit (m/s)
    fric: float = 0.1           # friction factor of the die contact
    # Flow-stress law 200: shear flow stress c1 (1 + c4 e/sqrt3)^c5 / sqrt3, e the effective
    # strain of the solver; c1 is the tensile flow stress of the annealed bar (MPa).
    law: int = 200
    c1: float = 500.0
    c4: float = 20.0
    c5: float = 0.15
    # Thermal data: density, heat capacity, conductivity (constant), heat transfer in the die
    # and in the air, surroundings and entry temperature.
    density: float = 7850.0
    capacity: float = 460.0
    conductivity: float = 45.0
    h_die: float = 10000.0
    h_air: float = 10.0
    t_air: float = 20.0
    t_entry: float = 20.0

    @property
    def alpha(self) -> float:
        return math.radians(self.alpha_deg)

    @property
    def cone(self) -> float:
        """Axial length of the cone (mm)."""
        return (self.r0 - self.r1) / math.tan(self.alpha)

    def levels(self):
        """Axial positions where the outer contour changes: die entry, cone end, land end, top."""
        z_in = self.free_in
        z_cone = z_in + self.cone
        z_land = z_cone + self.land
        return z_in, z_cone, z_land, z_land + self.free_out

    def radius(self, z: float) -> float:
        """Outer radius of the bar at height z."""
        z_in, z_cone, _, _ = self.levels()
        if z <= z_in:
            return self.r0
        if z >= z_cone:
            return self.r1
        return self.r0 - (z - z_in) * math.tan(self.alpha)

    def slope(self, z: float) -> float:
        """dR/dz of the contour at height z; the mean of both sides at a kink."""
        z_in, z_cone, _, _ = self.levels()
        cone = -math.tan(self.alpha)
        eps = 1e-9 * (1.0 + abs(z))
        if abs(z - z_in) <= eps or abs(z - z_cone) <= eps:
            return cone / 2.0
        return cone if z_in < z < z_cone else 0.0


def axial_levels(p: Process, nr: int):
    """Grid rows: every zone gets cells about as tall as the radial cells are wide."""
    dz = p.r1 / nr
    bounds = (0.0,) + p.levels()
    rows = [0.0]
    for a, b in zip(bounds[:-1], bounds[1:]):
        n = max(1, round((b - a) / dz))
        rows += [a + (b - a) * k / n for k in range(1, n + 1)]
    return rows


def build(p: Process = Process(), nr: int = 6) -> plovar_io.SolverInput:
    """The state of the drawing step for a grid of nr radial cells."""
    rows = axial_levels(p, nr)
    nz = len(rows) - 1
    z_in, _, z_land, z_top = p.levels()
    tol = 1e-9 * z_top

    coord, kode, outer = [], [], []

    def corner(i, j):
        return j * (nr + 1) + i + 1

    def code(r, z, on_surface):
        if abs(z - z_top) <= tol:
            return 10
        if r == 0.0:
            return 5
        if on_surface and z_in - tol <= z <= z_land + tol:
            return 73
        return 0

    def add(r, z, on_surface):
        coord.append((r, z))
        kode.append(code(r, z, on_surface))
        outer.append(on_surface)
        return len(coord)

    for z in rows:
        rz = p.radius(z)
        for i in range(nr + 1):
            add(rz * i / nr, z, i == nr)
    ncorn = len(coord)

    mids = {}

    def mid(a, b):
        key = (min(a, b), max(a, b))
        if key not in mids:
            (xa, ya), (xb, yb) = coord[a - 1], coord[b - 1]
            mids[key] = add((xa + xb) / 2.0, (ya + yb) / 2.0, outer[a - 1] and outer[b - 1])
        return mids[key]

    elnod = []

    def element(n1, n2, n3):
        elnod.append((n1, n2, n3, mid(n3, n1), mid(n1, n2), mid(n2, n3)))

    for j in range(nz):
        for i in range(nr):
            a, b = corner(i, j), corner(i + 1, j)
            c, d = corner(i + 1, j + 1), corner(i, j + 1)
            element(a, b, c)
            element(a, c, d)

    vel = [start_velocity(p, r, z, k) for (r, z), k in zip(coord, kode)]
    material = plovar_io.Material(
        law=p.law, cf=(p.c1, 0.0, 0.0, p.c4, p.c5, 0.0, 0.0),
        tp=(p.density, p.capacity, p.conductivity, 0.0, 0.0, 0.0))
    n = len(coord)
    th = (p.h_die, p.h_air, p.t_air, 0.0, z_in, z_land, p.t_entry)
    return plovar_io.SolverInput(
        coord=coord, elnod=elnod, ncorn=ncorn, kode=kode, vel=vel, temp=[p.t_entry] * n,
        fric=p.fric, materials=[material], th=th)


def start_velocity(p: Process, r: float, z: float, code: int):
    """Slab estimate of the flow: the axial speed follows the section, the radial speed
    follows the contour. Exit-plane nodes carry the drawing speed exactly."""
    if code == 10:
        return (0.0, p.speed)
    rz = p.radius(z)
    w = p.speed * (p.r1 / rz) ** 2
    u = 0.0 if code == 5 else r / rz * p.slope(z) * w
    return (u, w)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("directory", help="where to write solver.tmp")
    parser.add_argument("--nr", type=int, default=6, help="radial cells (default 6)")
    parser.add_argument("--fric", type=float, help="friction factor of the die")
    parser.add_argument("--speed", type=float, help="drawing speed (m/s)")
    args = parser.parse_args(argv)
    p = Process()
    if args.fric is not None:
        p.fric = args.fric
    if args.speed is not None:
        p.speed = args.speed
    inp = build(p, args.nr)
    plovar_io.write_input(args.directory, inp)
    print("drawing mesh: %d nodes (%d corners), %d elements" % (inp.nnod, inp.ncorn, inp.nel))


if __name__ == "__main__":
    main()
