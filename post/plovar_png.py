"""A picture of one forming step: four fields over the mesh of the step with the die drawn.

Panels: effective strain `epi`, temperature `temp`, effective strain rate `eri` and mean
stress `smean`, each filled over the corner triangles of the six-node elements (the mid-side
nodes carry means of their corners for epi and smean). The die is the outline through the
nodes of the tool contact (boundary codes with friction: 9, 11, 73, 75), drawn as a grey body
outside the bar.

Units: lengths in mm, stresses in MPa, temperatures in degrees C; the strain rate is the
library's, in (m/s)/mm for speeds in m/s (as the thermal line takes them), shown in 1/s.
"""
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402  (the backend is chosen first)
import matplotlib.tri as mtri  # noqa: E402
from matplotlib.ticker import MaxNLocator  # noqa: E402
import numpy as np  # noqa: E402

from post.plovar_files import ExchangeFileError  # noqa: E402

DIE_CODES = (9, 11, 73, 75)
RATE_PER_SECOND = 1000.0   # (m/s)/mm in 1/s
DIVERGING = "coolwarm"

# (field of the output layout, factor, colour-bar label, colour map)
PANELS = (
    ("epi", 1.0, "effective strain epi (-)", "viridis"),
    ("temp", 1.0, "temperature (°C)", "inferno"),
    ("eri", RATE_PER_SECOND, "effective strain rate (1/s)", "magma"),
    ("smean", 1.0, "mean stress (MPa)", DIVERGING),
)


def corner_triangulation(mesh):
    """The triangles of the element corners (0-based node numbers) over the node positions."""
    coord = np.asarray(mesh.nodes["coord"], dtype=float)
    corners = np.asarray(mesh.elnod[:, :3], dtype=np.int64) - 1
    if len(corners) == 0:
        raise ExchangeFileError("the mesh holds no elements to draw")
    return mtri.Triangulation(coord[:, 0], coord[:, 1], corners)


def die_outline(mesh):
    """(r, z) of the die contour, by axial position: the nodes of the tool contact; None
    when the mesh has none."""
    kode = np.asarray(mesh.nodes["kode"])
    on_die = np.isin(kode, DIE_CODES)
    if on_die.sum() < 2:
        return None
    points = np.asarray(mesh.nodes["coord"], dtype=float)[on_die]
    return points[np.argsort(points[:, 1], kind="stable")]


def _draw_die(ax, outline, r_max):
    if outline is None:
        return
    outer = max(r_max, outline[:, 0].max()) * 1.12
    body = np.vstack([outline, [[outer, outline[-1, 1]], [outer, outline[0, 1]]]])
    ax.fill(body[:, 0], body[:, 1], color="0.75", zorder=3, label="die")
    ax.plot(outline[:, 0], outline[:, 1], color="0.2", lw=1.5, zorder=4)


def _panel(fig, ax, tri, values, label, cmap, outline):
    low, high = float(np.min(values)), float(np.max(values))
    if high - low <= 1e-9 * max(abs(low), abs(high), 1.0):
        # A constant field: one colour and its value, no scale of round-off.
        shown = ax.tripcolor(tri, np.full_like(values, low), cmap=cmap, shading="gouraud")
        ax.text(0.5, 0.02, f"constant {low:.4g}", transform=ax.transAxes, ha="center",
                fontsize=8, bbox={"fc": "white", "alpha": 0.8, "lw": 0})
    else:
        if cmap == DIVERGING:      # mean stress: zero in the middle of the scale
            high = max(abs(low), abs(high))
            low = -high
        levels = MaxNLocator(14).tick_values(low, high)
        shown = ax.tricontourf(tri, values, levels=levels, cmap=cmap, extend="neither")
    fig.colorbar(shown, ax=ax, label=label, shrink=0.9)
    ax.triplot(tri, color="k", lw=0.15, alpha=0.35)
    _draw_die(ax, outline, float(tri.x.max()))
    ax.set_aspect("equal")
    ax.set_xlabel("radius r (mm)")
    ax.set_ylabel("axial position z (mm)")
    ax.set_title(label.split(" (")[0])


def default_title(result):
    """Title from the files alone: friction factor, forming stress and force."""
    return (f"Forming step: friction factor {float(result.head['fric']):.3g}, "
            f"forming stress res1 = {result.res1:.1f} MPa, force res2 = {result.res2 / 1000.0:.4g} kN")


def write_png(path, mesh, result, title=None):
    """Writes the four-panel picture of the step (mesh: input layout, result: output layout
    of the same call) to path."""
    tri = corner_triangulation(mesh)
    outline = die_outline(mesh)
    fig, axes = plt.subplots(1, len(PANELS), figsize=(4.2 * len(PANELS), 6.2))
    for ax, (name, factor, label, cmap) in zip(axes, PANELS):
        values = np.asarray(result.nodes[name], dtype=float) * factor
        _panel(fig, ax, tri, values, label, cmap, outline)
    fig.suptitle(title or default_title(result), fontsize=11)
    fig.tight_layout()
    fig.savefig(path, dpi=110)
    plt.close(fig)
    return path
