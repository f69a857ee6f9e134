"""Brimvale-XF from Python: numpy arrays through the resonant low-pass module.

The module ``Brimvale-XF.so`` is loaded on first use through the project's host kit, as
every other host loads it: the file named by the environment variable BRIMVALE_XF_PLUGIN,
else the one installed beside this package's extension, else the one the build made.

- :func:`lowpass` filters an array (one module instance per channel, channels in parallel
  with the GIL released) with per-sample modulation of cutoff, Q and gain;
- :class:`Filter` does the same for a signal that arrives in pieces;
- :func:`response` measures the complex frequency response;
- :func:`info` describes the module and its property table.

Example::

    import numpy as np, brimvale_xf as bx
    noise = np.random.default_rng(1).standard_normal(48000) * 0.1
    sweep = np.linspace(-1, 1, noise.size)           # cutoff from 80 Hz up to 8 kHz
    y = bx.lowpass(noise, 48000, q=8, q_range=(1, 10), cutoff_mod=sweep)
"""

from ._filter import ClampWarning, Filter, lowpass
from ._info import ModuleInfo, Property, info
from ._native import ModuleLoadError
from ._native import module_path as _module_path
from ._response import response

__all__ = ["lowpass", "Filter", "response", "info", "module_path", "ClampWarning",
           "ModuleLoadError", "ModuleInfo", "Property"]


def module_path():
    """The module file that is (or, before first use, would be) loaded."""
    return _module_path()
