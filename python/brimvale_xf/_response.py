"""The filter's frequency response, measured through the module itself."""

import numpy as np

from . import _arrays
from ._filter import _engine

MIN_LENGTH, MAX_LENGTH = 64, 1 << 22


def response(sample_rate, cutoff=None, q=None, order=None, gain_db=None, mix=None,
             feedback=None, cutoff_range=None, q_range=None, gain_range=None, length=65536):
    """The complex frequency response of the filter with these settings.

    A unit impulse goes through a fresh module instance as one block of ``length`` samples
    (as ``brimvale-xf response`` measures it), and the response is its spectrum, so it is
    what the module does, feedback and mix included, rather than a formula.

    Parameters
    ----------
    sample_rate : int (or a whole float), Hz.
    cutoff, q, order, gain_db, mix, feedback, cutoff_range, q_range, gain_range :
        as for :func:`lowpass`; clamps give a ``ClampWarning``.
    length : int, 64 to 4194304: samples of impulse response, and so the resolution
        (sample_rate / length Hz between frequencies).

    Returns
    -------
    (frequencies, h) : two arrays of length // 2 + 1: frequencies in Hz from 0 to half the
        sample rate, and the complex response at each (``abs(h)`` the gain, ``np.angle(h)``
        the phase).
    """
    length = _arrays.whole("length", length, MIN_LENGTH, MAX_LENGTH)
    rate = _arrays.sample_rate(sample_rate)
    given = _arrays.settings(
        cutoff=cutoff, q=q, order=order, gain_db=gain_db, mix=mix, feedback=feedback,
        cutoff_range=cutoff_range, q_range=q_range, gain_range=gain_range)
    # One block: a later all-zero block would be taken for silence and cut the ringing short.
    engine = _engine(rate, 1, length, given, 2)
    impulse = np.zeros((1, length))
    impulse[0, 0] = 1.0
    h = engine.process(impulse, None, None, None, 1)[0]
    return np.fft.rfftfreq(length, 1.0 / rate), np.fft.rfft(h)
