"""The state a drawing pass hands to the next: the strain components and temperatures of the
drawn bar over its exit radius, and their transfer onto the mesh of the next pass.

The library writes the effective strain of a step but not its components, and it starts the
strain of a node from that node's own input components (adding the rates along its upstream
path). So the host recovers the exit components by the same walk the library makes: from each
exit-plane corner node upstream along the velocity field, step length a 200th of the mesh
height, adding rate times time step, until the walk leaves the mesh through its entry plane.
The components then go onto every node of the next mesh by the volume-constant radial map: the
material at radius r of a section of outer radius R(z) left the previous die at the radius
r * R_exit / R(z). The temperatures carry the same way; the library's thermal line starts from
one entry temperature (th7), which takes the area mean of the carried profile (its heat
content).
"""
import dataclasses
from typing import Optional

import numpy as np

import plovar_io

from drawing.process import Process

EXIT_CODE = 10
TWO_THIRDS = float(np.float32(2.0 / 3.0))   # the library's single-precision 2/3
BOX_MARGIN = float(np.float32(0.001))
SLOW = float(np.float32(0.001))
MAX_STEPS = 100000


@dataclasses.dataclass
class ExitProfile:
    """The drawn bar over its exit radius (exit-plane corner nodes, by radius)."""

    radius: np.ndarray          # mm, from the axis to the surface
    components: np.ndarray      # (n, 4) strain components 11, 22, 12, 33 of the host's walk
    epi: np.ndarray             # effective strain the library wrote (its measure)
    temp: np.ndarray            # C

    @property
    def surface(self) -> float:
        return float(self.radius[-1])

    def area_mean(self, values) -> float:
        """Mean over the cross-section: 2/R^2 times the integral of values * r dr."""
        r = self.radius
        return float(np.trapz(np.asarray(values) * r, r) * 2.0 / r[-1] ** 2)


def effective(components) -> np.ndarray:
    """The library's effective measure of strain components (11, 22, 12, 33)."""
    c = np.atleast_2d(components)
    e11, e22, e12, e33 = c[:, 0], c[:, 1], c[:, 2], c[:, 3]
    return np.sqrt(TWO_THIRDS * ((e11 - e22) ** 2 + (e22 - e33) ** 2 + (e33 - e11) ** 2)
                   + 4.0 * e12 ** 2)


class _Field:
    """The step's field on the corner triangles of its mesh, for point location."""

    def __init__(self, inp: plovar_io.SolverInput, out: plovar_io.SolverOutput):
        self.coord = np.asarray(out.coord, dtype=float)
        self.vel = np.asarray(out.vel, dtype=float)
        self.rates = np.column_stack([out.er11, out.er22, out.er12, out.er33])
        self.tri = np.abs(np.asarray(inp.elnod, dtype=np.int64))[:, :3] - 1
        x = self.coord[self.tri]                      # (nel, 3, 2)
        self.centroid = x.mean(axis=1)
        self.x1, self.x2, self.x3 = x[:, 0], x[:, 1], x[:, 2]
        self.det = ((self.x2[:, 0] - self.x1[:, 0]) * (self.x3[:, 1] - self.x1[:, 1])
                    - (self.x3[:, 0] - self.x1[:, 0]) * (self.x2[:, 1] - self.x1[:, 1]))

    def weights(self, px: float, py: float):
        """Element holding (px, py) (else the nearest by centroid) and the linear weights of
        its corners there."""
        l2 = ((px - self.x1[:, 0]) * (self.x3[:, 1] - self.x1[:, 1])
              - (self.x3[:, 0] - self.x1[:, 0]) * (py - self.x1[:, 1])) / self.det
        l3 = ((self.x2[:, 0] - self.x1[:, 0]) * (py - self.x1[:, 1])
              - (px - self.x1[:, 0]) * (self.x2[:, 1] - self.x1[:, 1])) / self.det
        l1 = 1.0 - l2 - l3
        inside = np.flatnonzero(np.minimum(np.minimum(l1, l2), l3) >= -1e-12)
        if inside.size:
            e = int(inside[0])
        else:
            e = int(np.argmin(np.hypot(self.centroid[:, 0] - px, self.centroid[:, 1] - py)))
        return self.tri[e], np.array([l1[e], l2[e], l3[e]])


def walk_components(inp: plovar_io.SolverInput, out: plovar_io.SolverOutput, node: int,
                    field: Optional[_Field] = None) -> np.ndarray:
    """Strain components (11, 22, 12, 33) of node (0-based): its input components plus the
    rates integrated along its upstream path, as the library's strain trace walks it."""
    field = field or _Field(inp, out)
    lo, hi = field.coord.min(axis=0) - BOX_MARGIN, field.coord.max(axis=0) + BOX_MARGIN
    h = (hi[1] - lo[1]) / 200.0
    start = [inp.ep11, inp.ep22, inp.ep12, inp.ep33]
    total = np.array([0.0 if s is None else float(s[node]) for s in start])
    px, py = field.coord[node]
    for _ in range(MAX_STEPS):
        if py < lo[1]:
            break
        nodes, w = field.weights(px, py)
        u = w @ field.vel[nodes]
        speed = max(float(np.hypot(u[0], u[1])), SLOW)
        dt = h / speed
        total += dt * (w @ field.rates[nodes])
        px = min(max(px - dt * u[0], lo[0]), hi[0])
        py = py - dt * u[1]
    return total


def exit_profile(inp: plovar_io.SolverInput, out: plovar_io.SolverOutput) -> ExitProfile:
    """The exit profile of a step: its exit-plane corner nodes from the axis outwards."""
    field = _Field(inp, out)
    nodes = [i for i in range(inp.ncorn) if out.kode[i] == EXIT_CODE]
    nodes.sort(key=lambda i: out.coord[i][0])
    return ExitProfile(
        radius=np.array([out.coord[i][0] for i in nodes]),
        components=np.array([walk_components(inp, out, i, field) for i in nodes]),
        epi=np.array([out.epi[i] for i in nodes]),
        temp=np.array([out.temp[i] for i in nodes]))


def mapped_radius(p: Process, coord, exit_radius: float) -> np.ndarray:
    """Radius in the previous exit of the material at each node (volume-constant map)."""
    return np.array([r * exit_radius / p.radius(z) for r, z in coord])


def entry_temperature(before: ExitProfile, cooling: Optional[float]) -> float:
    """Entry temperature (th7) of the next pass: the cooling temperature, or without cooling
    the area mean of the exit temperatures."""
    return before.area_mean(before.temp) if cooling is None else float(cooling)


def carry(inp: plovar_io.SolverInput, p: Process, before: ExitProfile,
          cooling: Optional[float]) -> None:
    """Puts the previous pass's exit state onto the state inp of pass p (built with the entry
    temperature of entry_temperature): the strain components at every node and, without
    cooling, the exit temperatures as the start temperatures."""
    r = mapped_radius(p, inp.coord, before.surface)
    comps = [np.interp(r, before.radius, before.components[:, k]) for k in range(4)]
    inp.ep11, inp.ep22, inp.ep12, inp.ep33 = (c.tolist() for c in comps)
    if cooling is None:
        inp.temp = np.interp(r, before.radius, before.temp).tolist()
