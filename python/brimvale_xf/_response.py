"""The filter's frequency response, measured through the module itself, and the sections
the module designs."""

import numbers
from typing import Optional, Tuple, Union

import numpy as np
import numpy.typing as npt

from . import _arrays, _keywords, _native
from ._filter import _SETTINGS_DOC, Rate, Signal, _engine
from ._warnings import check_cutoff

MIN_LENGTH, MAX_LENGTH = 64, 1 << 22
# Frequencies evaluated at a time for an array worN (a frequency × sample matrix each).
_FREQUENCY_CHUNK = 64
# Impulse response samples below this fraction of the largest add nothing to the response
# a double holds, and are left out of the sums for given frequencies.
_NEGLIGIBLE = 1e-20


def _impulse(rate, given, length, stacklevel):
    block = min(length, _arrays.MAX_BLOCK)
    engine = _engine(rate, 1, block, given, stacklevel + 1)
    check_cutoff(rate, engine.settings, stacklevel + 1)
    # The host kit carries the ringing on through the blocks of zeros after the first.
    impulse = np.zeros((1, length))
    impulse[0, 0] = 1.0
    return engine.process(impulse, None, None, None, 1)[0]


def _frequencies(worN, whole, rate):
    """worN as sosfreqz takes it: None, a count (frequencies spread from 0 to half the rate,
    or the whole rate, the end left out), or an array of frequencies in Hz."""
    if worN is None:
        return None
    if isinstance(worN, numbers.Integral) and not isinstance(worN, bool):
        count = _arrays.whole("worN", worN, 1, MAX_LENGTH)
        return count
    array = np.asarray(worN)
    if array.ndim != 1 or array.dtype.kind not in "fiu":
        raise TypeError("worN must be a count (an int) or a 1-D array of frequencies in Hz, "
                        f"not {type(worN).__name__}")
    array = array.astype(np.float64)
    if not np.all(np.isfinite(array)):
        raise ValueError("worN: the frequencies must be finite")
    return array


@_keywords.takes_settings
def response(fs: Optional[Rate] = None, worN: Union[int, npt.ArrayLike, None] = 512, *,
             whole: bool = False, settings=_keywords.SETTINGS, length: int = 65536,
             sample_rate: Optional[Rate] = None
             ) -> Tuple[Signal, npt.NDArray[np.complex128]]:
    rate = _arrays.sample_rate(fs, sample_rate)
    length = _arrays.whole("length", length, MIN_LENGTH, MAX_LENGTH)
    points = _frequencies(worN, whole, rate)
    given = _arrays.settings(defaults=True, **settings)
    h = _impulse(rate, given, length, 2)
    if points is None:
        return np.fft.rfftfreq(length, 1.0 / rate), np.fft.rfft(h)
    if isinstance(points, int):
        # An FFT as long as the impulse or longer, with a bin at every frequency asked.
        grid = points if whole else 2 * points
        size = grid * -(-length // grid)
        spectrum = np.fft.fft(h, size) if whole else np.fft.rfft(h, size)
        step = size // grid
        # As scipy spreads them, to the bit: in radians per sample, then in Hz.
        last = 2 * np.pi if whole else np.pi
        frequencies = np.linspace(0, last, points, endpoint=False) * rate / (2 * np.pi)
        return frequencies, spectrum[::step][:points]
    peak = np.max(np.abs(h))
    kept = np.flatnonzero(np.abs(h) > peak * _NEGLIGIBLE)
    h = h[:kept[-1] + 1] if kept.size else h[:1]
    n = np.arange(h.size)
    out = np.empty(points.size, dtype=complex)
    for start in range(0, points.size, _FREQUENCY_CHUNK):
        f = points[start:start + _FREQUENCY_CHUNK]
        # The phase in turns, its whole turns dropped before the exponential.
        turns = np.remainder(np.outer(f / rate, n), 1.0)
        out[start:start + f.size] = np.exp(-2j * np.pi * turns) @ h
    return points, out


response.__doc__ = f"""The complex frequency response of the filter with these settings, as
    scipy's ``sosfreqz(sos, worN, whole, fs)`` gives it.

    A unit impulse goes through a fresh module instance (as ``brimvale-xf response``
    measures it), so the response is what the module does, feedback and mix included,
    rather than a formula.

    Parameters
    ----------
    fs : int (or a whole float), Hz: the sample rate (``sample_rate=`` the older name).
    worN : int, an array of frequencies in Hz, or None. A count N (default 512) gives N
        frequencies from 0 up to, not including, half the sample rate (the whole rate with
        ``whole=True``), as ``sosfreqz`` spreads them; an array gives the response at those
        frequencies; None gives the spectrum of the ``length`` samples measured,
        ``length // 2 + 1`` frequencies from 0 to half the rate inclusive.
{_SETTINGS_DOC}
    length : int, 64 to 4194304, default 65536: samples of impulse response measured;
        raise it for a filter that rings longer (a low cutoff, a high Q, feedback).

    Returns
    -------
    (w, h) : w the frequencies in Hz, h the complex response at each (``abs(h)`` the gain,
        ``np.angle(h)`` the phase).
    """


# mix and feedback make the filter more than a cascade of sections.
@_keywords.takes_settings
def sos(fs: Optional[Rate] = None, settings=_keywords.SETTINGS.without("mix", "feedback"),
        sample_rate: Optional[Rate] = None) -> Signal:
    rate = _arrays.sample_rate(fs, sample_rate)
    given = _arrays.settings(defaults=True, **settings)
    stored = _engine(rate, 1, 1, given, 2).settings
    check_cutoff(rate, stored, 2)
    return _native.design_sections(rate, stored["order"], stored["cutoff"], stored["q"],
                                   stored["gain_db"])


sos.__doc__ = f"""The second-order sections the module designs for these settings, as an
    ``(order // 2, 6)`` array in scipy's ``sos`` layout (rows ``b0 b1 b2 1 a1 a2``): the
    module's own design code, run on the settings as the module stores them (clamps give a
    ``ClampWarning``). The gain is folded into the first section's numerator.
    ``scipy.signal.sosfilt(sos(fs, ...), x)`` is then :func:`lowpass` to rounding, and
    ``sosfreqz`` of it is :func:`response`.

    mix and feedback are not taken: with them the filter is no longer a cascade of sections.
    A cutoff at or above half the sample rate gives all-zero numerators (and a
    ``NyquistWarning``).

    Parameters
    ----------
    fs : int (or a whole float), Hz: the sample rate.
{_SETTINGS_DOC.split(chr(10) + "    mix :")[0]}
    cutoff_range, q_range, gain_range : as for :func:`lowpass`.
    """
