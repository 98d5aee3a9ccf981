"""Type stubs of the vexil package (its extension, vexil._vexil, has none of its own)."""

import os
from typing import Any, Callable, Iterable, Literal, Mapping, Optional, Sequence, Tuple, TypedDict, Union

import numpy as np
import numpy.typing as npt

__version__: str
tool_version: str

Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
Colour = Tuple[float, float, float]
Value = Union[bool, int, float, str, None, Colour]
Settable = Union[Value, Sequence[float]]
Real = Union[int, float, np.integer[Any], np.floating[Any]]
Size = Union[int, Tuple[int, int], str]
Bounds = Union[Tuple[Real, Real, Real, Real], Sequence[Real], str]
Window = Union[Tuple[int, int, int, int], Sequence[int], str]
Progress = Callable[[int, int], object]
Pixels = npt.NDArray[np.float32]

class UnknownParameterError(KeyError):
    """A name that matches no parameter, exactly or in a forgiving form; the message names the nearest."""

class LoadError(OSError):
    """A module that cannot be loaded or is not a texture module."""

class Hint:
    """What the preview page offers for a parameter: a slider's range and step, and help."""
    @property
    def min(self) -> float: ...
    @property
    def max(self) -> float: ...
    @property
    def step(self) -> float: ...
    @property
    def help(self) -> str: ...

class Parameter:
    """One parameter as a new object of the module reports it."""
    @property
    def index(self) -> int: ...
    @property
    def name(self) -> Optional[str]: ...
    @property
    def type(self) -> Literal["bool", "int", "float", "string", "color", "none"]: ...
    @property
    def default(self) -> Value: ...
    @property
    def choices(self) -> list[Optional[str]]: ...
    @property
    def group(self) -> Optional[str]: ...
    @property
    def hint(self) -> Hint: ...

class Group:
    """A group of parameters, as the module lists it."""
    @property
    def name(self) -> Optional[str]: ...
    @property
    def parameters(self) -> list[Parameter]: ...

class View(TypedDict):
    size: Union[Tuple[int, int], str]
    bounds: Union[Tuple[float, float, float, float], str]
    slice: Union[float, str]
    scale: Union[float, str]
    scene: str
    aa: int

class Record(TypedDict):
    tool: str
    module: str
    module_version: str
    template: str
    cosine: str
    parameters: dict[str, Value]
    sweep: dict[str, str]
    view: View
    window: Optional[Tuple[int, int, int, int]]
    frame: Optional[int]
    colorspace: str
    ocio_config: str
    ocio_cache_id: str
    pixels: str
    digest: str
    pixels_digest: str
    unknown: dict[str, str]

class Module:
    """A texture module loaded through the installed loader (VEXIL_MODULE, the installed one, or path)."""
    def __init__(self, path: Optional[Path] = None) -> None: ...
    @property
    def path(self) -> str: ...
    @property
    def name(self) -> str: ...
    @property
    def version(self) -> str: ...
    @property
    def template(self) -> str: ...
    @property
    def label(self) -> Optional[str]: ...
    @property
    def texture_version(self) -> Optional[str]: ...
    @property
    def description(self) -> Optional[str]: ...
    @property
    def parameters(self) -> list[Parameter]: ...
    @property
    def groups(self) -> list[Group]: ...
    def parameter(self, name: str) -> Parameter: ...
    def texture(
        self, mapping: Union[Mapping[str, Settable], Iterable[Tuple[str, Settable]], None] = None, /, **settings: Settable
    ) -> Texture: ...

class Texture:
    """One object of a module; parameters by name as `vexil render --set` takes them."""
    @property
    def module(self) -> Module: ...
    def set(self, name: str, value: Settable) -> None: ...
    def update(
        self, mapping: Union[Mapping[str, Settable], Iterable[Tuple[str, Settable]], None] = None, /, **settings: Settable
    ) -> None: ...
    def __getitem__(self, name: str) -> Value: ...
    def __setitem__(self, name: str, value: Settable) -> None: ...
    def __contains__(self, name: object) -> bool: ...
    def settings(self) -> dict[str, Value]: ...
    def copy(self) -> Texture: ...
    def __copy__(self) -> Texture: ...
    def __deepcopy__(self, memo: object) -> Texture: ...
    def render(
        self,
        size: Optional[Size] = None,
        *,
        bounds: Optional[Bounds] = None,
        scene: Optional[Literal["plane", "sphere"]] = None,
        slice: Union[Real, str, None] = None,
        scale: Union[Real, str, None] = None,
        aa: Optional[int] = None,
        threads: Optional[int] = None,
        region: Optional[Window] = None,
        progress: Optional[Progress] = None,
    ) -> Pixels:
        """float32 pixels of shape (height, width, 3): the bits of `vexil render -o FILE.exr`."""
    def probe(self, points: npt.ArrayLike, *, threads: Optional[int] = None) -> Pixels:
        """float32 colours of shape (n, 3) (or (3,)) at (n, 3) positions: the bits of `vexil probe`."""
    def record(
        self,
        size: Optional[Size] = None,
        *,
        bounds: Optional[Bounds] = None,
        scene: Optional[Literal["plane", "sphere"]] = None,
        slice: Union[Real, str, None] = None,
        scale: Union[Real, str, None] = None,
        aa: Optional[int] = None,
        region: Optional[Window] = None,
    ) -> Record: ...
    def render_like(
        self,
        path: Path,
        *,
        size: Optional[Size] = None,
        bounds: Optional[Bounds] = None,
        scene: Optional[Literal["plane", "sphere"]] = None,
        slice: Union[Real, str, None] = None,
        scale: Union[Real, str, None] = None,
        aa: Optional[int] = None,
        threads: Optional[int] = None,
        region: Optional[Window] = None,
        progress: Optional[Progress] = None,
    ) -> Pixels: ...

def write(
    path: Path,
    pixels: npt.ArrayLike,
    *,
    record: Optional[Mapping[str, Any]] = None,
    depth: Literal[8, 16] = 8,
    linear: bool = False,
    type: Literal["float", "half"] = "float",
) -> None:
    """Writes a .png or .exr through the tool's image layer, whole or not at all."""

def read(path: Path) -> Pixels:
    """float32 linear pixels of shape (height, width, 3) from a .png or .exr."""

def record(path: Path) -> Record:
    """The record of how an image that vexil wrote was made."""
