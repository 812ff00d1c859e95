"""Checks of written files for the tests: .vtu files read back with VTK's own XML reader, and
the header of a PNG image."""
import struct
import zlib

import numpy as np
from vtkmodules.util.numpy_support import vtk_to_numpy
from vtkmodules.vtkIOXML import vtkXMLUnstructuredGridReader


def read_vtu(path):
    reader = vtkXMLUnstructuredGridReader()
    reader.SetFileName(str(path))
    reader.Update()
    if reader.GetErrorCode() != 0:
        raise AssertionError(f"VTK cannot read {path}")
    return reader.GetOutput()


def points(grid):
    return vtk_to_numpy(grid.GetPoints().GetData())


def cells(grid):
    """Cell types and node lists (0-based) of every cell."""
    types = [grid.GetCellType(i) for i in range(grid.GetNumberOfCells())]
    lists = []
    for i in range(grid.GetNumberOfCells()):
        ids = grid.GetCell(i).GetPointIds()
        lists.append([ids.GetId(k) for k in range(ids.GetNumberOfIds())])
    return types, np.array(lists)


def point_arrays(grid):
    data = grid.GetPointData()
    return {data.GetArrayName(k): vtk_to_numpy(data.GetArray(k))
            for k in range(data.GetNumberOfArrays())}


def cell_arrays(grid):
    data = grid.GetCellData()
    return {data.GetArrayName(k): vtk_to_numpy(data.GetArray(k))
            for k in range(data.GetNumberOfArrays())}


def png_size(path):
    """Width and height from the IHDR chunk, after checking the signature and its CRC."""
    with open(path, "rb") as stream:
        head = stream.read(33)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG file")
    if zlib.crc32(head[12:29]) != struct.unpack(">I", head[29:33])[0]:
        raise AssertionError(f"{path}: damaged IHDR chunk")
    return struct.unpack(">II", head[16:24])
