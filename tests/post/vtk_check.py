"""Reading .vtu files back with VTK's own XML reader, for the tests."""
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
