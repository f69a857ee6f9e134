# Written from _filter.py and the setting keywords by scripts/write_python_stubs.py.

from typing import Any, Dict, Optional, Union
import numpy as np
import numpy.typing as npt
from ._keywords import Pair

Rate = Union[int, float]
Signal = npt.NDArray[np.float64]

class Filter:
    def __init__(
        self,
        fs: Optional[Rate] = ...,
        channels: int = ...,
        *,
        cutoff: Optional[float] = ...,
        q: Optional[float] = ...,
        order: Optional[int] = ...,
        gain_db: Optional[float] = ...,
        mix: Optional[float] = ...,
        feedback: Optional[float] = ...,
        cutoff_range: Optional[Pair] = ...,
        q_range: Optional[Pair] = ...,
        gain_range: Optional[Pair] = ...,
        block: int = ...,
        axis: int = ...,
        threads: Optional[int] = ...,
        sample_rate: Optional[Rate] = ...,
    ) -> None: ...
    @property
    def sample_rate(self) -> int: ...
    fs = sample_rate
    @property
    def channels(self) -> int: ...
    @property
    def block(self) -> int: ...
    @property
    def settings(self) -> Dict[str, Any]: ...
    def process(
        self,
        x: npt.ArrayLike,
        cutoff_mod: Optional[npt.ArrayLike] = ...,
        q_mod: Optional[npt.ArrayLike] = ...,
        gain_mod: Optional[npt.ArrayLike] = ...,
        *,
        out: Optional[Signal] = ...,
    ) -> Signal: ...
    def settle(self, value: npt.ArrayLike) -> float: ...
    def set(
        self,
        *,
        cutoff: Optional[float] = ...,
        q: Optional[float] = ...,
        order: Optional[int] = ...,
        gain_db: Optional[float] = ...,
        mix: Optional[float] = ...,
        feedback: Optional[float] = ...,
        cutoff_range: Optional[Pair] = ...,
        q_range: Optional[Pair] = ...,
        gain_range: Optional[Pair] = ...,
    ) -> None: ...
    def reset(self) -> None: ...

def lowpass(
    x: npt.ArrayLike,
    fs: Optional[Rate] = ...,
    cutoff: Optional[float] = ...,
    q: Optional[float] = ...,
    order: Optional[int] = ...,
    gain_db: Optional[float] = ...,
    mix: Optional[float] = ...,
    feedback: Optional[float] = ...,
    cutoff_range: Optional[Pair] = ...,
    q_range: Optional[Pair] = ...,
    gain_range: Optional[Pair] = ...,
    cutoff_mod: Optional[npt.ArrayLike] = ...,
    q_mod: Optional[npt.ArrayLike] = ...,
    gain_mod: Optional[npt.ArrayLike] = ...,
    block: int = ...,
    axis: int = ...,
    threads: Optional[int] = ...,
    start: str = ...,
    sample_rate: Optional[Rate] = ...,
    *,
    out: Optional[Signal] = ...,
) -> Signal: ...

def filtfilt(
    x: npt.ArrayLike,
    fs: Optional[Rate] = ...,
    cutoff: Optional[float] = ...,
    q: Optional[float] = ...,
    order: Optional[int] = ...,
    gain_db: Optional[float] = ...,
    mix: Optional[float] = ...,
    feedback: Optional[float] = ...,
    cutoff_range: Optional[Pair] = ...,
    q_range: Optional[Pair] = ...,
    gain_range: Optional[Pair] = ...,
    padtype: Optional[str] = ...,
    padlen: Optional[int] = ...,
    block: int = ...,
    axis: int = ...,
    threads: Optional[int] = ...,
    sample_rate: Optional[Rate] = ...,
) -> Signal: ...
