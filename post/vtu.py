"""ParaView files of an indentation run: the grid, the result file of every stage and a .pvd
collection that steps through the stages.  The unstructured grids are written by meshio; the
.pvd collection is a small XML index written with the standard library."""
import xml.etree.ElementTree as ET

import meshio
import numpy as np

from post.kestriva_files import VISUAL_FIELDS


def _points(xy):
    """Plane points (n, 2) as the three coordinates VTK stores."""
    return np.column_stack([xy, np.zeros(len(xy))])


def grid_mesh(grid):
    """The quadrilaterals of "gr2d.txt" with the node boundary code and element material.

    The coordinates are written in um, the unit of the result files, so that the undeformed
    grid lies under the deformed results in ParaView.
    """
    return meshio.Mesh(
        _points(grid.xy * 1000.0),
        [("quad", grid.corners - 1)],
        point_data={"code": grid.code.astype(np.int32),
                    "node": np.arange(1, len(grid.xy) + 1, dtype=np.int32)},
        cell_data={"mat": [grid.mat.astype(np.int32)],
                   "element": [np.arange(1, len(grid.mat) + 1, dtype=np.int32)]},
    )


def split_quads(corners):
    """The two triangles of every quadrilateral as the result files draw them:
    (corner2, corner1, corner3) and (corner3, corner1, corner4)."""
    first = corners[:, [1, 0, 2]]
    second = corners[:, [2, 0, 3]]
    return np.stack([first, second], axis=1).reshape(-1, 3)


def visual_mesh(visual):
    """The deformed triangles of a result file (um) with the seventeen node values."""
    return meshio.Mesh(
        visual.values[:, 0:3].copy(),
        [("triangle", visual.triangles - 1)],
        point_data={name: visual.values[:, k].copy() for k, name in enumerate(VISUAL_FIELDS)},
    )


def indenter_mesh(visual):
    """The indenter of a result file as one triangle through apex, axis point and face point."""
    points = np.column_stack([visual.indenter[:, 0:2], np.zeros(3)])
    return meshio.Mesh(points, [("triangle", np.array([[0, 2, 1]]))])


def write_vtu(path, mesh):
    meshio.write(path, mesh, file_format="vtu")


def write_pvd(path, datasets):
    """A ParaView collection; `datasets` holds (time, part, file name relative to `path`)."""
    root = ET.Element("VTKFile", type="Collection", version="0.1", byte_order="LittleEndian")
    collection = ET.SubElement(root, "Collection")
    for time, part, name in datasets:
        ET.SubElement(collection, "DataSet", timestep=str(time), group="", part=str(part),
                      file=name)
    ET.indent(root)
    ET.ElementTree(root).write(path, encoding="utf-8", xml_declaration=True)
