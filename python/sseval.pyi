"""Evaluate a detector of protein helices and strands in cryo-EM density maps
against the true structure, from files or numpy arrays; results as the JSON
document's dict."""

import os
from typing import Any, Optional, Sequence, Tuple, Union

import numpy
import numpy.typing

__version__: str

PathLike = Union[str, os.PathLike]
Triple = Tuple[float, float, float]

class Error(Exception):
    """An input or option the tool cannot go on with: str(e) is the tool's
    message, e.status the exit status the command line would end with."""

    status: int

class Map:
    """A density map: values, a numpy float32 array indexed [z, y, x] (x
    varies fastest, as in an MRC file in x, y, z order); voxel_size and origin
    in angstrom, each (x, y, z)."""

    def __init__(
        self,
        values: numpy.typing.ArrayLike,
        voxel_size: Union[float, Sequence[float]] = 1.0,
        origin: Sequence[float] = (0.0, 0.0, 0.0),
    ) -> None: ...
    @property
    def values(self) -> numpy.typing.NDArray[numpy.float32]:
        """The values, indexed [z, y, x]."""
    @property
    def voxel_size(self) -> Triple:
        """The voxel size along x, y and z, angstrom."""
    @property
    def origin(self) -> Triple:
        """The position of values[0, 0, 0], angstrom (x, y, z)."""
    def write(self, path: PathLike) -> None:
        """Writes the map as an MRC file (mode 2, x, y, z order), whole or
        not at all."""

def evaluate(
    structure: PathLike,
    helices: Union[None, PathLike, Map] = None,
    sticks: Optional[PathLike] = None,
    *,
    chain: Optional[str] = None,
    ss: str = "records",
    dssp_timeout: Optional[float] = None,
    level: Optional[float] = None,
    level_fraction: Optional[float] = None,
    labels: bool = False,
    split: bool = False,
    map_kind: Optional[str] = None,
    classes: Optional[str] = None,
    max_angle: Optional[float] = None,
    one_to_one: bool = False,
    gate: Optional[float] = None,
    max_lateral: Optional[float] = None,
    map_metrics: bool = False,
    sheet_map: Union[None, PathLike, Map] = None,
    sheet_level: Optional[float] = None,
    outdir: Optional[PathLike] = None,
    summary: bool = False,
    json: bool = False,
    html: bool = False,
    chimerax: bool = False,
    table: bool = False,
) -> dict[str, Any]:
    """Evaluates the detections against the true structure and returns the
    result as a dict equal to the JSON document the command line writes with
    --json. Paths are given as on the command line, without extension. Every
    keyword is the option of the same name. Nothing is written unless outdir
    is given. Raises Error for an input the tool cannot go on with."""

def read_map(path: PathLike) -> Map:
    """Reads an MRC map as the tool reads one: the values on x, y, z axes
    whatever the file's axis order, a view indexed [z, y, x] (read-only when
    the file is mapped)."""

def simulate(
    structure: PathLike,
    *,
    resolution: float = 6.0,
    voxel: float = 1.0,
    chain: Optional[str] = None,
    residues: Union[None, str, Sequence[str]] = None,
    elements: str = "helices",
    margin: Optional[float] = None,
    noise: float = 0.0,
    seed: int = 1,
) -> Map:
    """The map a perfect detector would give, as sseval-simulate makes it (not
    written). structure: the file, or its name without extension as evaluate
    takes it; residues: "A:95-102" ranges, one string or a list."""
