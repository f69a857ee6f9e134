"""What the module says of itself: name, version, pins, the property table."""

from dataclasses import dataclass
from typing import Optional, Tuple

from . import _native


@dataclass(frozen=True)
class Property:
    """One row of the property table, as a host reads it from a fresh instance."""
    id: int
    label: str
    type: str          # "double", "int", "switch", "range" or "pin type"
    value: str         # the default value, formatted
    editor: str        # "limits", "stepper", "switch ON/OFF", "text" or "none"
    minimum: Optional[float]
    maximum: Optional[float]
    live: bool


@dataclass(frozen=True)
class ModuleInfo:
    """The module's description; ``str()`` gives the text ``brimvale-xf info`` prints."""
    name: str
    version: str
    path: str
    pins: Tuple[Tuple[str, int, str], ...]   # (direction, index, name)
    properties: Tuple[Property, ...]
    text: str

    def __str__(self):
        return self.text


def info() -> ModuleInfo:
    """Loads the module (if it is not loaded yet) and describes it.

    Raises ModuleLoadError (an OSError) when the module cannot be loaded.
    """
    described = _native.describe()
    return ModuleInfo(
        name=described["name"], version=described["version"], path=described["path"],
        pins=tuple((str(way), int(index), str(name)) for way, index, name in described["pins"]),
        properties=tuple(Property(**row) for row in described["properties"]),
        text=described["text"])
