"""Volume balance of a drawing step: the material that passes the entry and exit planes, and
the material that crosses the fixed contour of the mesh on its way, through the die (the cone
and the land) or through the free surfaces before and after it.

In a steady flow no material crosses the bar's surface: what enters through the entry plane
leaves through the exit plane. A flux through the die's surface is material the contact lets
through (leakage); the normal penalty holds it down. The surface before and after the die is
held radially and lets nothing through, but for the sides that meet the die's two edges: there
the contour kinks, the edge node is held along the length-weighted normal of its two sides, and
what its velocity carries out across the die's side it carries back in across the other. The
leakage is therefore measured over the whole surface between the two planes.

Fluxes are volume per time in the units of the state (mm^2 times m/s); the ratios are what
count. Every integral is Simpson's rule over the quadratic sides, exact for the quadratic
velocities times the linear radius.
"""
import math
from collections import Counter
from typing import Dict, List, Tuple

import numpy as np

import plovar_io

from drawing.process import Process


def plane_flux(coord, vel, z: float, values=None) -> float:
    """Axial volume flux 2 pi * integral of v_z r dr through the mesh row at height z; with
    values (one per node), the flux of that quantity, 2 pi * integral of values v_z r dr."""
    coord, vel = np.asarray(coord, dtype=float), np.asarray(vel, dtype=float)
    nodes = np.flatnonzero(np.abs(coord[:, 1] - z) <= 1e-9 * max(1.0, abs(z)))
    nodes = nodes[np.argsort(coord[nodes, 0])]
    r, f = coord[nodes, 0], vel[nodes, 1] * coord[nodes, 0]
    if values is not None:
        f = f * np.asarray(values, dtype=float)[nodes]
    flux = 0.0
    for k in range(0, len(nodes) - 2, 2):
        flux += (f[k] + 4.0 * f[k + 1] + f[k + 2]) / 6.0 * (r[k + 2] - r[k])
    return 2.0 * math.pi * flux


def exit_mean(out: plovar_io.SolverOutput, p: Process, values) -> float:
    """The mean of values (one per node) over the material leaving through the exit plane,
    weighted by the flux: the mean a bar drawn through the die carries away."""
    z_top = p.levels()[3]
    return plane_flux(out.coord, out.vel, z_top, values) / plane_flux(out.coord, out.vel, z_top)


def outer_sides(inp: plovar_io.SolverInput) -> List[Tuple[int, int, int]]:
    """The element sides that no other element shares (0-based nodes: corner, mid-side,
    corner, counter-clockwise), the contour of the mesh."""
    seen: Counter = Counter()
    sides: Dict[Tuple[int, int], Tuple[int, int, int]] = {}
    for element in inp.elnod:
        n = [abs(k) - 1 for k in element]
        for a, m, b in ((n[0], n[4], n[1]), (n[1], n[5], n[2]), (n[2], n[3], n[0])):
            key = (min(a, b), max(a, b))
            seen[key] += 1
            sides[key] = (a, m, b)
    return [sides[key] for key, count in seen.items() if count == 1]


def surface_fluxes(inp: plovar_io.SolverInput, out: plovar_io.SolverOutput,
                   p: Process) -> Dict[str, float]:
    """Outward volume flux through the bar's surface: "die" (the cone and the land, the die's
    edges included), "free_in" (before the die) and "free_out" (after it)."""
    coord, vel = np.asarray(out.coord, dtype=float), np.asarray(out.vel, dtype=float)
    z_in, _, z_land, z_top = p.levels()
    fluxes = {"die": 0.0, "free_in": 0.0, "free_out": 0.0}
    for a, m, b in outer_sides(inp):
        pa, pb = coord[a], coord[b]
        if pa[0] == 0.0 and pb[0] == 0.0:
            continue                                    # the axis
        if pa[1] == pb[1] and (pa[1] == 0.0 or abs(pa[1] - z_top) <= 1e-9 * z_top):
            continue                                    # entry and exit planes
        t = pb - pa
        length = math.hypot(t[0], t[1])
        normal = np.array([t[1], -t[0]]) / length       # outward for a counter-clockwise side
        f = [float(np.dot(vel[k], normal)) * coord[k, 0] for k in (a, m, b)]
        flux = 2.0 * math.pi * (f[0] + 4.0 * f[1] + f[2]) / 6.0 * length
        zm = coord[m, 1]
        part = "free_in" if zm < z_in else ("die" if zm <= z_land else "free_out")
        fluxes[part] += flux
    return fluxes


def leakage(inp: plovar_io.SolverInput, out: plovar_io.SolverOutput, p: Process) -> float:
    """Flux out of the bar through its surface (the die, and the sides that meet its edges)
    over the flux through the entry plane."""
    return sum(surface_fluxes(inp, out, p).values()) / plane_flux(out.coord, out.vel, 0.0)


def volume_loss(out: plovar_io.SolverOutput, p: Process) -> float:
    """1 - (flux through the exit plane)/(flux through the entry plane): the material lost (or,
    negative, gained) across the whole contour between the two planes."""
    z_top = p.levels()[3]
    return 1.0 - plane_flux(out.coord, out.vel, z_top) / plane_flux(out.coord, out.vel, 0.0)


def entry_spread(out: plovar_io.SolverOutput) -> float:
    """Largest relative departure of the axial speed on the entry plane from its mean (the
    flux over the area): 0 for a bar that enters as a rigid body."""
    coord, vel = np.asarray(out.coord, dtype=float), np.asarray(out.vel, dtype=float)
    nodes = np.flatnonzero(coord[:, 1] == 0.0)
    radius = coord[nodes, 0].max()
    mean = plane_flux(coord, vel, 0.0) / (math.pi * radius ** 2)
    return float(np.max(np.abs(vel[nodes, 1] / mean - 1.0)))
