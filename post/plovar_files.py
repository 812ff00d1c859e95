"""Readers of the forming library's exchange file "solver.tmp" in its two layouts.

The file is a little-endian byte stream without markers or padding: i4 integers and r8 reals.
The input layout (written by the host) holds the mesh of six-node triangles; the output layout
(written back by the library) holds the node fields of the step and two result values, but no
elements, so the mesh of a result comes from the input file of the same call. The record types
of the layouts are those of the host module plovar_io, their one definition.
"""
import os
from dataclasses import dataclass

import numpy as np

from plovar_io import COUNT, ELEMENT, HEAD, INPUT_NODE, MATERIAL, OUTPUT_NODE, RESULTS, THERMAL


class ExchangeFileError(Exception):
    """An exchange file that does not hold the layout it should; the message names it."""


@dataclass
class FormingMesh:
    head: np.ndarray       # fric, nnod, ncorn, nel
    nodes: np.ndarray      # (nnod,) records of INPUT_NODE
    elnod: np.ndarray      # (nel, 6) corners 1-3, then mid-side nodes of sides 3-1, 1-2, 2-3


@dataclass
class FormingResult:
    head: np.ndarray
    nodes: np.ndarray      # (nnod,) records of OUTPUT_NODE
    res1: float            # forming stress of the step
    res2: float            # forming force of the step


def _load(path):
    if not os.path.isfile(path):
        raise ExchangeFileError(f'"{path}" is missing')
    with open(path, "rb") as stream:
        data = stream.read()
    if len(data) < HEAD.itemsize:
        raise ExchangeFileError(f'"{path}" is {len(data)} bytes long, shorter than its counts')
    head = np.frombuffer(data, HEAD, count=1)[0]
    if head["nnod"] < 0 or head["nel"] < 0:
        raise ExchangeFileError(f'"{path}": negative counts nnod = {head["nnod"]}, '
                                f'nel = {head["nel"]}')
    return data, head


def _need(path, data, size, what):
    if len(data) < size:
        raise ExchangeFileError(f'"{path}" is {len(data)} bytes long, shorter than the {size} '
                                f"bytes of {what}")


def read_input(path):
    """The mesh of an input-layout file: counts, node blocks and element connectivity."""
    data, head = _load(path)
    nnod, nel = int(head["nnod"]), int(head["nel"])
    nodes_end = HEAD.itemsize + INPUT_NODE.itemsize * nnod
    elements_end = nodes_end + ELEMENT.itemsize * nel
    _need(path, data, elements_end + COUNT.itemsize,
          f"{nnod} node blocks, {nel} element blocks and nmat")
    nmat = int(np.frombuffer(data, COUNT, count=1, offset=elements_end)[0]["nmat"])
    if not 0 <= nmat <= 2:
        raise ExchangeFileError(f'"{path}": nmat = {nmat} where 0, 1 or 2 belongs; the file '
                                "does not hold the input layout (is it an output file?)")
    _need(path, data, elements_end + COUNT.itemsize + MATERIAL.itemsize * nmat
          + THERMAL.itemsize, "the input layout")
    nodes = np.frombuffer(data, INPUT_NODE, count=nnod, offset=HEAD.itemsize)
    elnod = np.frombuffer(data, ELEMENT, count=nel, offset=nodes_end)["elnod"]
    elnod = np.abs(elnod.astype(np.int64))
    if elnod.size and (elnod.min() < 1 or elnod.max() > nnod):
        raise ExchangeFileError(f'"{path}": an element names a node outside 1 .. {nnod}')
    return FormingMesh(head, nodes, elnod)


def read_output(path):
    """The node fields and the two result values of an output-layout file."""
    data, head = _load(path)
    nnod = int(head["nnod"])
    size = HEAD.itemsize + OUTPUT_NODE.itemsize * nnod + RESULTS.itemsize
    _need(path, data, size, f"{nnod} output node blocks and the two results")
    if len(data) != size:
        raise ExchangeFileError(f'"{path}" is {len(data)} bytes long; an output file of {nnod} '
                                f"nodes has {size} (is it an input file?)")
    nodes = np.frombuffer(data, OUTPUT_NODE, count=nnod, offset=HEAD.itemsize)
    results = np.frombuffer(data, RESULTS, count=1, offset=size - RESULTS.itemsize)[0]
    return FormingResult(head, nodes, float(results["res1"]), float(results["res2"]))
