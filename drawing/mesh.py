"""Mesh and start state of one drawing step, as a host hands them to the forming library.

Boundary codes, set as a host sets them:
  5   nodes on the axis: radial velocity 0; and the surface of the bar before and after the
      die, which moves as a rigid body there (radial velocity 0), so that no material crosses
      the fixed contour of the mesh
  73  nodes on the die cone and land: normal penalty, friction, friction power
  10  nodes on the exit plane: axial velocity = drawing speed; reference circle of the force
  0   the entry plane (no back pull) and the inside
The free lengths before and after the die (a radius each by default) let the bar enter and
leave as a rigid body: on the default mesh the entry plane moves at one speed within 0.1 %.

The mesh is a mapped grid of NR radial by NZ axial cells, each cut into two counter-clockwise
six-node triangles; corner nodes are numbered first, row by row from the entry, then the
mid-side nodes.
"""
import plovar_io

from drawing.process import Process


# Radial cells of the default mesh, from the convergence study of the README: the forming
# stress within 1 % and the exit strain within 2 % up to 0.8 of the radius of the mesh twice
# as fine.
DEFAULT_NR = 16


def axial_levels(p: Process, nr: int):
    """Grid rows: every zone gets cells about as tall as the radial cells are wide. The zones
    and the cells both scale with the bar's radius, so the mesh of a given nr has the same
    rows on a bar of any size."""
    dz = p.r1 / nr
    bounds = (0.0,) + p.levels()
    rows = [0.0]
    for a, b in zip(bounds[:-1], bounds[1:]):
        n = max(1, round((b - a) / dz))
        rows += [a + (b - a) * k / n for k in range(1, n + 1)]
    return rows


def build(p: Process = Process(), nr: int = DEFAULT_NR) -> plovar_io.SolverInput:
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
        if on_surface:
            return 73 if z_in - tol <= z <= z_land + tol else 5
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
