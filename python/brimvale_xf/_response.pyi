# Written from _response.py and the setting keywords by scripts/write_python_stubs.py.

from typing import Optional, Tuple, Union
import numpy as np
import numpy.typing as npt
from ._filter import Rate, Signal
from ._keywords import Pair


def response(
    fs: Optional[Rate] = ...,
    worN: Union[int, npt.ArrayLike, None] = ...,
    *,
    whole: bool = ...,
    cutoff: Optional[float] = ...,
    q: Optional[float] = ...,
    order: Optional[int] = ...,
    gain_db: Optional[float] = ...,
    mix: Optional[float] = ...,
    feedback: Optional[float] = ...,
    cutoff_range: Optional[Pair] = ...,
    q_range: Optional[Pair] = ...,
    gain_range: Optional[Pair] = ...,
    length: int = ...,
    sample_rate: Optional[Rate] = ...,
) -> Tuple[Signal, npt.NDArray[np.complex128]]: ...

def sos(
    fs: Optional[Rate] = ...,
    cutoff: Optional[float] = ...,
    q: Optional[float] = ...,
    order: Optional[int] = ...,
    gain_db: Optional[float] = ...,
    cutoff_range: Optional[Pair] = ...,
    q_range: Optional[Pair] = ...,
    gain_range: Optional[Pair] = ...,
    sample_rate: Optional[Rate] = ...,
) -> Signal: ...
