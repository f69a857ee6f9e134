"""Brimvale-XF from Python: numpy arrays through the resonant low-pass module, with the
conventions of scipy.signal.

The module ``Brimvale-XF.so`` is loaded on first use through the project's host kit, as
every other host loads it: the file named by the environment variable BRIMVALE_XF_PLUGIN,
else the one installed beside this package's extension, else the one the build made.

- :func:`lowpass` filters an array along an axis (the channels, which share one setting,
  together in the filter engine's vector lanes when the module loaded is the release the
  package was built with, else one module instance per channel; groups of channels in
  parallel with the GIL released) with per-sample modulation of cutoff, Q and
  gain, from rest or from a steady start;
- :func:`filtfilt` filters forwards and backwards, as ``sosfiltfilt``;
- :class:`Filter` does the same as lowpass for a signal that arrives in pieces;
- :func:`response` gives the complex frequency response, as ``sosfreqz``;
- :func:`sos` gives the sections the module designs, in scipy's ``sos`` layout;
- :func:`info` describes the module and its property table.

Example::

    import numpy as np, brimvale_xf as bx
    noise = np.random.default_rng(1).standard_normal(48000) * 0.1
    y = bx.lowpass(noise, fs=48000, cutoff=1000, order=4)  # Butterworth: Q 1 by default
    sweep = np.linspace(-1, 1, noise.size)                 # cutoff from 80 Hz up to 8 kHz
    z = bx.lowpass(noise, 48000, q=8, q_range=(1, 10), cutoff_range=(80, 8000),
                   cutoff_mod=sweep)
"""

from ._filter import Filter, filtfilt, lowpass
from ._info import ModuleInfo, Property, info
from ._native import ModuleLoadError
from ._native import __version__
from ._native import module_path as _module_path
from ._response import response, sos
from ._warnings import ClampWarning, FilterWarning, NonFiniteWarning, NyquistWarning

__all__ = ["lowpass", "filtfilt", "Filter", "response", "sos", "info", "module_path",
           "FilterWarning", "ClampWarning", "NyquistWarning", "NonFiniteWarning",
           "ModuleLoadError", "ModuleInfo", "Property", "__version__"]


def module_path() -> str:
    """The module file that is (or, before first use, would be) loaded."""
    return _module_path()
