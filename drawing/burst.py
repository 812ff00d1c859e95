"""Central-burst indicators of a drawing pass: the deformation-zone shape factor, the mean
stress on the axis inside the die, and the Cockcroft-Latham damage integral along the axis.

Chevron cracks open on the axis where the mean stress there turns tensile, in passes with a
large die angle and a small reduction (a large shape factor). The damage integral
C = integral of max(sigma_1, 0) / sigma_bar d(eps_bar) along the axis streamline sums the
largest principal stress over the flow stress against the equivalent strain; it accumulates
over the passes of a schedule.
"""
import math

import numpy as np

SQRT3 = math.sqrt(3.0)


def shape_factor(alpha_deg: float, reduction: float) -> float:
    """Delta = (alpha / r) (1 + sqrt(1 - r))^2, alpha the die half-angle in radians and r the
    reduction of area as a fraction."""
    return math.radians(alpha_deg) / reduction * (1.0 + math.sqrt(1.0 - reduction)) ** 2


def largest_principal(s11, s22, s12, s33) -> np.ndarray:
    """Largest principal stress of the axisymmetric stress state (the hoop stress s33 is a
    principal stress; the other two are those of the r-z plane)."""
    s11, s22, s12, s33 = (np.asarray(v, dtype=float) for v in (s11, s22, s12, s33))
    centre, radius = (s11 + s22) / 2.0, np.hypot((s11 - s22) / 2.0, s12)
    return np.maximum(centre + radius, s33)


def axis_nodes(coord) -> np.ndarray:
    """Nodes on the axis (radius 0), from the entry upwards."""
    coord = np.asarray(coord, dtype=float)
    nodes = np.flatnonzero(coord[:, 0] == 0.0)
    return nodes[np.argsort(coord[nodes, 1], kind="stable")]


def axis_mean_stress_max(coord, smean, z_from: float, z_to: float) -> float:
    """Largest mean stress (MPa, tension positive) on the axis between the axial positions
    z_from and z_to (inside the die: from its entry to the end of its land, where with a large
    shape factor the deformation stays near the surface and the outer layer stretches the
    core)."""
    coord, smean = np.asarray(coord, dtype=float), np.asarray(smean, dtype=float)
    nodes = axis_nodes(coord)
    z = coord[nodes, 1]
    inside = nodes[(z >= z_from) & (z <= z_to)]
    return float(smean[inside].max())


def cockcroft_latham(s11, s22, s12, s33, sigi, epi) -> float:
    """The normalised Cockcroft-Latham integral along points of one streamline in flow order:
    trapezoids of max(sigma_1, 0) / sigma_bar over the equivalent strain increments. The
    library's flow stress sigi is the shear flow stress (sigma_bar = sqrt3 sigi) and its
    effective strain epi is sqrt3 times the equivalent strain; an increment below zero (noise
    of the strain trace) counts as none."""
    sigma_1 = np.maximum(largest_principal(s11, s22, s12, s33), 0.0)
    ratio = sigma_1 / (SQRT3 * np.asarray(sigi, dtype=float))
    d_eps = np.maximum(np.diff(np.asarray(epi, dtype=float)), 0.0) / SQRT3
    return float(np.sum((ratio[1:] + ratio[:-1]) / 2.0 * d_eps))


def axis_cockcroft_latham(out) -> float:
    """The Cockcroft-Latham integral of a step's output along its axis, entry to exit."""
    nodes = axis_nodes(out.coord)

    def pick(name):
        return np.asarray(getattr(out, name), dtype=float)[nodes]

    return cockcroft_latham(pick("s11"), pick("s22"), pick("s12"), pick("s33"), pick("sigi"),
                            pick("epi"))
