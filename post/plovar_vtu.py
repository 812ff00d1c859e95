"""A ParaView file of one forming step: the six-node triangles of the input "solver.tmp" with
every node field of the output "solver.tmp" as point data.

Points are (r, z, 0): the first coordinate is the radius, the second the axial position.  The
library numbers an element's nodes as corners 1, 2, 3 and then the mid-side nodes of sides 3-1,
1-2 and 2-3; a VTK quadratic triangle takes the corners and then the mid-side nodes of sides
1-2, 2-3 and 3-1, so the element's entries are taken in the order 1, 2, 3, 5, 6, 4.
"""
import meshio
import numpy as np

from post.plovar_files import ExchangeFileError, OUTPUT_NODE

VTK_ORDER = [0, 1, 2, 4, 5, 3]


def _point_data(nodes):
    data = {}
    for name in OUTPUT_NODE.names:
        if name == "coord":
            continue
        values = np.asarray(nodes[name])
        if name == "vel":
            values = np.column_stack([values, np.zeros(len(values))])
        data[name] = np.ascontiguousarray(values)
    return data


def forming_mesh(mesh, result):
    """The output fields of `result` on the mesh of `mesh` (input file of the same call)."""
    nnod = int(mesh.head["nnod"])
    if int(result.head["nnod"]) != nnod:
        raise ExchangeFileError(f"the output holds {int(result.head['nnod'])} nodes, the input "
                                f"mesh {nnod}")
    if not np.array_equal(mesh.nodes["coord"], result.nodes["coord"]):
        raise ExchangeFileError("the node coordinates of the output differ from the input mesh")
    points = np.column_stack([result.nodes["coord"], np.zeros(nnod)])
    return meshio.Mesh(
        points,
        [("triangle6", mesh.elnod[:, VTK_ORDER] - 1)],
        point_data=_point_data(result.nodes),
        field_data={"fric": np.array([float(result.head["fric"])]),
                    "res1": np.array([result.res1]), "res2": np.array([result.res2])},
    )
