"""The state a drawing pass hands to the next: the accumulated strain and the temperatures of the
drawn bar over its exit radius, and their transfer onto the mesh of the next pass.

The library writes the accumulated effective strain of every node (its input strain plus the
effective strain rate integrated along the node's way through the mesh), and it starts a node's
strain from the effective measure of that node's input strain components. So the host reads the
exit strain off the exit-plane nodes and hands it to the next pass as components whose measure
it is: a uniaxial stretch along the axis, as drawing strains the bar. The strains and the
temperatures go onto every node of the next mesh by the volume-constant radial map: the material
at radius r of a section of outer radius R(z) left the previous die at the radius
r * R_exit / R(z). The library's thermal line starts from one entry temperature (th7), which
takes the area mean of the carried profile (its heat content).
"""
import dataclasses
import math
from typing import Optional

import numpy as np

import plovar_io

from drawing.process import Process

EXIT_CODE = 10


@dataclasses.dataclass
class ExitProfile:
    """The drawn bar over its exit radius (exit-plane corner nodes, by radius)."""

    radius: np.ndarray          # mm, from the axis to the surface
    epi: np.ndarray             # accumulated effective strain the library wrote (its measure)
    temp: np.ndarray            # C

    @property
    def surface(self) -> float:
        return float(self.radius[-1])

    def area_mean(self, values) -> float:
        """Mean over the cross-section: 2/R^2 times the integral of values * r dr."""
        r = self.radius
        return float(np.trapz(np.asarray(values) * r, r) * 2.0 / r[-1] ** 2)


def exit_profile(inp: plovar_io.SolverInput, out: plovar_io.SolverOutput) -> ExitProfile:
    """The exit profile of a step: its exit-plane corner nodes from the axis outwards."""
    nodes = [i for i in range(inp.ncorn) if out.kode[i] == EXIT_CODE]
    nodes.sort(key=lambda i: out.coord[i][0])
    return ExitProfile(
        radius=np.array([out.coord[i][0] for i in nodes]),
        epi=np.array([out.epi[i] for i in nodes]),
        temp=np.array([out.temp[i] for i in nodes]))


def stretch_components(epi) -> tuple:
    """Strain components (11, 22, 12, 33) of a uniaxial stretch along the axis whose effective
    measure (the library's, sqrt3 times the equivalent strain) is epi: 22 = epi/sqrt3, 11 = 33 =
    -epi/(2 sqrt3), no shear."""
    a = np.asarray(epi, dtype=float) / math.sqrt(3.0)
    return -a / 2.0, a, np.zeros_like(a), -a / 2.0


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
    temperature of entry_temperature): at every node the strain components of the exit strain
    at its mapped radius and, without cooling, the exit temperatures as the start temperatures."""
    r = mapped_radius(p, inp.coord, before.surface)
    components = stretch_components(np.interp(r, before.radius, before.epi))
    inp.ep11, inp.ep22, inp.ep12, inp.ep33 = (c.tolist() for c in components)
    if cooling is None:
        inp.temp = np.interp(r, before.radius, before.temp).tolist()
