"""The exchange file "solver.tmp": its two layouts, the one definition of the file for every
Python reader and writer, the input the host writes and the output the library writes back.

Layouts (little-endian, packed, no record markers), the blocks given by the NumPy record types
below:
  input:  HEAD, nnod x INPUT_NODE, nel x ELEMENT, COUNT (nmat), nmat x MATERIAL, THERMAL,
          DTGRN (only for PLOVARGRN)
  output: HEAD, nnod x OUTPUT_NODE, RESULTS
"""
import dataclasses
import os
import struct
from typing import List, Optional, Sequence, Tuple

import numpy as np

SOLVER_FILE = "solver.tmp"
ROUTINES = ("PLOVAR", "PLOVARGRN")

HEAD = np.dtype([("fric", "<f8"), ("nnod", "<i4"), ("ncorn", "<i4"), ("nel", "<i4")])
_NODE_START = [("coord", "<f8", (2,)), ("kode", "<i4"), ("epi", "<f8"), ("vel", "<f8", (2,)),
               ("smean", "<f8"), ("temp", "<f8")]
INPUT_NODE = np.dtype(_NODE_START + [("ep11", "<f8"), ("ep22", "<f8"), ("ep12", "<f8"),
                                     ("ep33", "<f8"), ("eri", "<f8"), ("sigi", "<f8")])
OUTPUT_NODE = np.dtype(_NODE_START + [("er11", "<f8"), ("er22", "<f8"), ("er12", "<f8"),
                                      ("er33", "<f8"), ("eri", "<f8"), ("sigi", "<f8"),
                                      ("s11", "<f8"), ("s22", "<f8"), ("s12", "<f8"),
                                      ("s33", "<f8")])
ELEMENT = np.dtype([("elnod", "<i4", (6,))])
COUNT = np.dtype([("nmat", "<i4")])
MATERIAL = np.dtype([("law", "<i4"), ("cf", "<f8", (7,)), ("tp", "<f8", (6,))])
THERMAL = np.dtype([("th", "<f8", (7,))])
DTGRN = np.dtype([("dtgrn", "<f8")])
RESULTS = np.dtype([("res1", "<f8"), ("res2", "<f8")])
assert HEAD.itemsize == 20 and INPUT_NODE.itemsize == 108 and OUTPUT_NODE.itemsize == 140
assert MATERIAL.itemsize == 108 and THERMAL.itemsize == 56


def _packer(record: np.dtype) -> struct.Struct:
    """The struct packing of a record type, field after field (fields of i4 and f8 only)."""
    codes = {np.dtype("<i4"): "i", np.dtype("<f8"): "d"}
    fields = [record[name] for name in record.names]
    return struct.Struct("<" + "".join(codes[f.base] * int(np.prod(f.shape)) for f in fields))


_HEAD = _packer(HEAD)
_IN_NODE = _packer(INPUT_NODE)
_ELEMENT = _packer(ELEMENT)
_COUNT = _packer(COUNT)
_MATERIAL = _packer(MATERIAL)
_THERMAL = _packer(THERMAL)
_REAL = _packer(DTGRN)
_OUT_NODE = _packer(OUTPUT_NODE)
_RESULTS = _packer(RESULTS)


@dataclasses.dataclass
class Material:
    """One material record: flow-stress law code, coefficients cf(1..7), thermal tp(1..6)."""

    law: int = 0
    cf: Sequence[float] = (0.0,) * 7
    tp: Sequence[float] = (0.0,) * 6


@dataclasses.dataclass
class SolverInput:
    """The state the host hands over. Node arrays have one entry per node (pairs for coord and
    vel); elnod has six 1-based node numbers per element (corners 1-3, then the mid-side nodes
    of corners 3-1, 1-2, 2-3). Arrays left as None are written as zeros."""

    coord: Sequence[Tuple[float, float]]
    elnod: Sequence[Sequence[int]]
    ncorn: int
    kode: Optional[Sequence[int]] = None
    vel: Optional[Sequence[Tuple[float, float]]] = None
    epi: Optional[Sequence[float]] = None
    smean: Optional[Sequence[float]] = None
    temp: Optional[Sequence[float]] = None
    ep11: Optional[Sequence[float]] = None
    ep22: Optional[Sequence[float]] = None
    ep12: Optional[Sequence[float]] = None
    ep33: Optional[Sequence[float]] = None
    eri: Optional[Sequence[float]] = None
    sigi: Optional[Sequence[float]] = None
    fric: float = 0.0
    materials: Sequence[Material] = ()
    th: Sequence[float] = (0.0,) * 7
    dtgrn: float = 0.0

    @property
    def nnod(self) -> int:
        return len(self.coord)

    @property
    def nel(self) -> int:
        return len(self.elnod)


@dataclasses.dataclass
class SolverOutput:
    """The state the library hands back: counts, node arrays and the two results."""

    fric: float
    nnod: int
    ncorn: int
    nel: int
    coord: List[Tuple[float, float]]
    kode: List[int]
    epi: List[float]
    vel: List[Tuple[float, float]]
    smean: List[float]
    temp: List[float]
    er11: List[float]
    er22: List[float]
    er12: List[float]
    er33: List[float]
    eri: List[float]
    sigi: List[float]
    s11: List[float]
    s22: List[float]
    s12: List[float]
    s33: List[float]
    res1: float
    res2: float
    # Status of the call that wrote it (plovar_io.output.CallStatus). The file alone does not
    # say whether the iteration settled: read from it alone (read_output) the status is
    # "unknown" and unconverged and trace_cut are None; output_of and run give the call's own.
    unconverged: Optional[bool] = None
    trace_cut: Optional[bool] = None
    status: str = "unknown"
    missed: str = ""


def _column(values, n: int, name: str, zero=0.0) -> list:
    if values is None:
        return [zero] * n
    values = list(values)
    if len(values) != n:
        raise ValueError("%s has %d entries, the mesh has %d nodes" % (name, len(values), n))
    return values


def input_bytes(inp: SolverInput, routine: str = "PLOVAR") -> bytes:
    """The input layout of inp; dtgrn is appended for PLOVARGRN only."""
    if routine not in ROUTINES:
        raise ValueError("routine must be PLOVAR or PLOVARGRN, not %r" % (routine,))
    n = inp.nnod
    coord = _column(inp.coord, n, "coord")
    vel = _column(inp.vel, n, "vel", (0.0, 0.0))
    kode = _column(inp.kode, n, "kode", 0)
    cols = [_column(getattr(inp, f), n, f)
            for f in ("epi", "smean", "temp", "ep11", "ep22", "ep12", "ep33", "eri", "sigi")]
    out = bytearray(_HEAD.pack(float(inp.fric), n, int(inp.ncorn), inp.nel))
    for i in range(n):
        epi, smean, temp, ep11, ep22, ep12, ep33, eri, sigi = (float(c[i]) for c in cols)
        out += _IN_NODE.pack(float(coord[i][0]), float(coord[i][1]), int(kode[i]), epi,
                             float(vel[i][0]), float(vel[i][1]), smean, temp,
                             ep11, ep22, ep12, ep33, eri, sigi)
    for e, nodes in enumerate(inp.elnod, start=1):
        nodes = [int(v) for v in nodes]
        if len(nodes) != 6:
            raise ValueError("element %d has %d nodes, not 6" % (e, len(nodes)))
        out += _ELEMENT.pack(*nodes)
    out += _COUNT.pack(len(inp.materials))
    for m in inp.materials:
        cf, tp = [float(v) for v in m.cf], [float(v) for v in m.tp]
        if len(cf) != 7 or len(tp) != 6:
            raise ValueError("a material record has 7 coefficients cf and 6 values tp")
        out += _MATERIAL.pack(int(m.law), *cf, *tp)
    th = [float(v) for v in inp.th]
    if len(th) != 7:
        raise ValueError("th holds the 7 values th1..th7")
    out += _THERMAL.pack(*th)
    if routine == "PLOVARGRN":
        out += _REAL.pack(float(inp.dtgrn))
    return bytes(out)


def write_input(directory: str, inp: SolverInput, routine: str = "PLOVAR") -> str:
    """Writes "solver.tmp" of directory in the input layout; returns its path."""
    path = os.path.join(directory, SOLVER_FILE)
    with open(path, "wb") as f:
        f.write(input_bytes(inp, routine))
    return path


def _node_columns(data: bytes, pos: int, count: int, block: struct.Struct,
                  rest: Sequence[str]) -> Tuple[dict, int]:
    """Unpacks count node blocks: coord pair, kode, epi, vel pair, then the reals named rest."""
    cols = {k: [] for k in ("coord", "kode", "epi", "vel") + tuple(rest)}
    for _ in range(count):
        v = block.unpack_from(data, pos)
        pos += block.size
        cols["coord"].append((v[0], v[1]))
        cols["kode"].append(v[2])
        cols["epi"].append(v[3])
        cols["vel"].append((v[4], v[5]))
        for k, name in enumerate(rest):
            cols[name].append(v[6 + k])
    return cols, pos


_IN_REST = ("smean", "temp", "ep11", "ep22", "ep12", "ep33", "eri", "sigi")
_OUT_REST = ("smean", "temp", "er11", "er22", "er12", "er33", "eri", "sigi",
             "s11", "s22", "s12", "s33")


def parse_input(data: bytes, routine: str = "PLOVAR") -> SolverInput:
    """Reads an input layout back (for checks and tools)."""
    fric, nnod, ncorn, nel = _HEAD.unpack_from(data, 0)
    cols, pos = _node_columns(data, _HEAD.size, nnod, _IN_NODE, _IN_REST)
    elnod = []
    for _ in range(nel):
        elnod.append(_ELEMENT.unpack_from(data, pos))
        pos += _ELEMENT.size
    (nmat,) = _COUNT.unpack_from(data, pos)
    pos += _COUNT.size
    materials = []
    for _ in range(nmat):
        v = _MATERIAL.unpack_from(data, pos)
        pos += _MATERIAL.size
        materials.append(Material(v[0], v[1:8], v[8:14]))
    th = _THERMAL.unpack_from(data, pos)
    pos += _THERMAL.size
    dtgrn = _REAL.unpack_from(data, pos)[0] if routine == "PLOVARGRN" else 0.0
    return SolverInput(elnod=elnod, ncorn=ncorn, fric=fric, materials=materials, th=th,
                       dtgrn=dtgrn, **cols)


def output_size(nnod: int) -> int:
    """Length of the output layout: 36 + 140 nnod bytes."""
    return _HEAD.size + _OUT_NODE.size * nnod + _RESULTS.size


def parse_output(data: bytes) -> SolverOutput:
    """Reads the output layout; the length must be exactly that of its node count."""
    if len(data) < _HEAD.size:
        raise ValueError("solver.tmp: %d bytes, shorter than the header" % len(data))
    fric, nnod, ncorn, nel = _HEAD.unpack_from(data, 0)
    if nnod < 0 or len(data) != output_size(nnod):
        raise ValueError("solver.tmp: %d bytes, the output layout of nnod = %d has %d"
                         % (len(data), nnod, output_size(max(nnod, 0))))
    cols, pos = _node_columns(data, _HEAD.size, nnod, _OUT_NODE, _OUT_REST)
    res1, res2 = _RESULTS.unpack_from(data, pos)
    return SolverOutput(fric=fric, nnod=nnod, ncorn=ncorn, nel=nel, res1=res1, res2=res2, **cols)


def read_output(directory: str) -> SolverOutput:
    """Reads "solver.tmp" of directory in the output layout, with the status "unknown" (the
    file does not record whether the iteration settled; output_of adds the call's)."""
    with open(os.path.join(directory, SOLVER_FILE), "rb") as f:
        return parse_output(f.read())
