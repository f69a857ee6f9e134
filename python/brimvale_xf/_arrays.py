"""Checks and layout of the arrays and numbers handed to the filter."""

import math
import numbers
import operator
from typing import Any, Callable, Dict, Optional, Tuple

import numpy as np

from . import _native

# Samples per block the host hands the module: 1 to this.
MAX_BLOCK = 1 << 16
# Channels of one call (and threads, which never outnumber the channels).
MAX_CHANNELS = 4096
# The module runs at a whole number of Hz held in 32 bits.
MAX_RATE = 2**31 - 1
# What the module keeps each setting within, whatever the ranges ask: {"cutoff": (10,
# 20000), ...}, read from the module's own property table.
LIMITS: Dict[str, Tuple[float, float]] = dict(_native.LIMITS)
# The package's defaults where they differ from the module's (a scipy user expects a plain
# Butterworth response, and no cutoff clamped below what the module can do).
DEFAULTS: Dict[str, Any] = {"q": 1.0, "cutoff_range": LIMITS["cutoff"]}


def sample_rate(fs, sample_rate=None):
    """The rate given as fs (or by its older name, sample_rate) as a whole number of Hz
    from 1 to 2**31 - 1 (48000 or 48000.0)."""
    if fs is None and sample_rate is None:
        raise TypeError("the sample rate fs (Hz) is required")
    if fs is not None and sample_rate is not None:
        raise TypeError("give the sample rate once, as fs or as sample_rate")
    value = fs if fs is not None else sample_rate
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"fs must be a number of Hz, not {type(value).__name__}")
    if isinstance(value, numbers.Integral):
        value = int(value)
    else:
        try:
            value = float(value)
        except OverflowError:  # a Fraction or other Real too large for a double
            raise ValueError(f"fs must lie between 1 and {MAX_RATE} Hz, not {value!r:.40}") \
                from None
        if not math.isfinite(value) or value != math.floor(value):
            raise ValueError(f"fs must be a whole number of Hz (the module runs at integer "
                             f"rates), not {value!r}")
        if not 1 <= value <= MAX_RATE:
            raise ValueError(f"fs must lie between 1 and {MAX_RATE} Hz, not {value!r}")
        value = int(value)
    if not 1 <= value <= MAX_RATE:
        raise ValueError(f"fs must lie between 1 and {MAX_RATE} Hz, not {value}")
    return value


def whole(name, value, low, high):
    """An integer setting within [low, high]; TypeError for a non-integer."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be an integer, not bool")
    try:
        value = operator.index(value)
    except TypeError:
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}") from None
    if not low <= value <= high:
        raise ValueError(f"{name} must lie between {low} and {high}, not {value}")
    return value


def block_length(value):
    return whole("block", value, 1, MAX_BLOCK)


def thread_count(value):
    """None (one thread per core, at most one per channel) or a count of at least 1."""
    return 0 if value is None else whole("threads", value, 1, MAX_CHANNELS)


def real_array(name, value, integers):
    """value as an ndarray of a real kind: float16/32/64, and integers where allowed.
    Masked arrays are refused while anything is masked, rather than filtered unmasked."""
    if isinstance(value, np.ma.MaskedArray):
        if np.ma.is_masked(value):
            raise ValueError(f"{name} is a masked array with masked samples; the filter "
                             "cannot skip samples: fill them first (for example "
                             f"{name}.filled(0.0))")
        value = value.data
    array = np.asarray(value)
    kind = array.dtype.kind
    if not (kind == "f" and array.dtype.itemsize <= 8 or integers and kind in "iu"):
        allowed = "integers or floats" if integers else "floats"
        raise TypeError(f"{name} must be an array of {allowed} (float64 at most), "
                        f"not {array.dtype}")
    return array


def signal(x, axis, channels=None) -> Tuple[np.ndarray, Callable[[np.ndarray], np.ndarray]]:
    """x as a C-ordered float64 array of channels × samples, and a function that gives a
    result of that layout back the layout of x.

    axis is the axis of x along which time runs (as in scipy.signal, -1 the last); every
    other axis holds channels. channels, when given, is the number of channels x must have.
    """
    x = real_array("x", x, integers=True)
    if x.ndim == 0:
        raise ValueError("x must have at least one axis (of samples)")
    axis = whole("axis", axis, -x.ndim, x.ndim - 1) % x.ndim
    moved = np.moveaxis(x, axis, -1)
    outer = moved.shape[:-1]
    found = math.prod(outer)
    if channels is not None and found != channels:
        raise ValueError(f"x has {found} channel(s); this filter was made for {channels}")
    if found > MAX_CHANNELS:
        raise ValueError(f"x has {found} channels; at most {MAX_CHANNELS} are filtered at once")
    planar = np.ascontiguousarray(moved.reshape(found, moved.shape[-1]), dtype=np.float64)

    def restore(out):
        return np.ascontiguousarray(np.moveaxis(out.reshape(moved.shape), -1, axis))

    return planar, restore


def modulation(name, value, count) -> Optional[np.ndarray]:
    """A control signal as a float64 array of count values, or None."""
    if value is None:
        return None
    array = real_array(name, value, integers=False)
    if array.ndim != 1 or array.shape[0] != count:
        raise ValueError(
            f"{name} must be 1-D with one value per sample ({count}), not of shape {array.shape}")
    return np.ascontiguousarray(array, dtype=np.float64)


def settings(defaults=False, **given) -> Dict[str, Any]:
    """The given settings checked and converted as the native layer takes them (the names
    are the native layer's); those that are None are left out, or with defaults take the
    package's default where it has one."""
    if defaults:
        for name, value in DEFAULTS.items():
            if given.get(name) is None:
                given[name] = value
    checked = {}
    for name in _native.RANGE_SETTINGS:
        value = given.pop(name, None)
        if value is not None:
            pair = tuple(value) if np.ndim(value) == 1 else ()
            if len(pair) != 2:
                raise ValueError(f"{name} must be a pair (minimum, maximum), not {value!r}")
            checked[name] = (_number(name, pair[0]), _number(name, pair[1]))
    order = given.pop(_native.ORDER_SETTING, None)
    if order is not None:
        checked[_native.ORDER_SETTING] = whole(_native.ORDER_SETTING, order, -(2**31), 2**31 - 1)
    for name in _native.VALUE_SETTINGS:
        value = given.pop(name, None)
        if value is not None:
            checked[name] = _number(name, value)
    if given:
        raise TypeError(f"unknown setting(s): {', '.join(given)}")
    return checked


def _number(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    try:
        value = float(value)
    except OverflowError:
        raise ValueError(f"{name}: {value!r:.40} is beyond the range of a double") from None
    if not math.isfinite(value):
        raise ValueError(f"{name}: {value} is not a finite number")
    return value


def output(out, shape, axis):
    """The caller's out array checked (a writable float64 ndarray of the result's shape),
    and a view of it as channels × samples rows, C-ordered, or None where its layout has
    no such view (time not along its last axis, or strided)."""
    if not isinstance(out, np.ndarray) or out.dtype != np.float64:
        kind = out.dtype if isinstance(out, np.ndarray) else type(out).__name__
        raise TypeError(f"out must be a float64 numpy array, not {kind}")
    if out.shape != tuple(shape):
        raise ValueError(f"out must have the shape of x {tuple(shape)}, not {out.shape}")
    if not out.flags.writeable:
        raise ValueError("out is read-only")
    moved = np.moveaxis(out, axis, -1)  # shape and axis are x's, already checked
    if not moved.flags.c_contiguous:
        return None
    return moved.reshape(-1, moved.shape[-1])


def apart(array, out):
    """array, or a copy of it where it shares memory with out but is not out itself: the
    filter reads each block before it writes it, so only the same samples may be both."""
    if array is None or out is None or not np.may_share_memory(array, out):
        return array
    same = (array.__array_interface__["data"][0] == out.__array_interface__["data"][0] and
            array.shape == out.shape and array.strides == out.strides)
    return array if same else array.copy()
