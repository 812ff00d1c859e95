"""Process data of drawing a round bar through a conical die.

The bar (radius R0) enters the mesh at its lower edge z = 0, runs free for a length of bar,
is reduced in the conical die (half-angle ALPHA) to the radius R1, passes the cylindrical die
land and leaves the mesh at its upper edge, where it is pulled at the drawing speed. The land
and the free lengths are given in radii of the bar, so that the process, and its mesh, look the
same on a bar of any size.

Units as the forming solver expects them: lengths in mm, speeds in m/s (so strain rates come
out per millisecond-metre, which the thermal line scales back), stresses in MPa, thermal data
in SI units (kg/m^3, J/(kg K), W/(m K), W/(m^2 K)), temperatures in degrees C.
"""
import dataclasses
import math


@dataclasses.dataclass
class Process:
    """The drawing process: die, bar, friction, material and thermal data."""

    r0: float = 10.0            # entry radius of the bar (mm)
    r1: float = 9.0             # exit radius = die land radius (mm)
    alpha_deg: float = 8.0      # die half-angle (degrees)
    land_ratio: float = 0.2     # length of the die land over the exit radius
    free_in_ratio: float = 1.0  # free bar length before the die over the entry radius
    free_out_ratio: float = 1.0  # free bar length after the land over the exit radius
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

    @property
    def land(self) -> float:
        """Axial length of the die land (mm)."""
        return self.land_ratio * self.r1

    def levels(self):
        """Axial positions where the outer contour changes: die entry, cone end, land end, top."""
        z_in = self.free_in_ratio * self.r0
        z_cone = z_in + self.cone
        z_land = z_cone + self.land
        return z_in, z_cone, z_land, z_land + self.free_out_ratio * self.r1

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
