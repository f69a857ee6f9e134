"""Checks and layout of the arrays and numbers handed to the filter."""

import math
import numbers
import operator

import numpy as np

from . import _native

# Samples per block the host hands the module: 1 to this.
MAX_BLOCK = 1 << 16
# Channels, each a module instance (and threads, which never outnumber the channels).
MAX_CHANNELS = 4096
_FLOAT_KINDS = (np.float32, np.float64)


def sample_rate(value):
    """The sample rate as a positive whole number of Hz (48000 or 48000.0)."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"sample_rate must be a number of Hz, not {type(value).__name__}")
    if not math.isfinite(value) or value != math.floor(value) or not 1 <= value < 2**31:
        raise ValueError(
            f"sample_rate must be a whole number of Hz from 1 to 2**31 - 1, not {value!r}")
    return int(value)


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


def _float_array(name, value):
    array = np.asarray(value)
    if array.dtype.type not in _FLOAT_KINDS:
        raise TypeError(f"{name} must be an array of float64 or float32, not {array.dtype}")
    return array


def signal(x, axis, channels=None):
    """x as a C-ordered float64 array of channels × samples, and a function that gives a
    result of that layout back the layout of x.

    axis is the axis of x along which time runs (as in scipy.signal). When it is None,
    time runs along the last axis and, unless channels is given, a 2-D array with more
    channels than samples is refused as probably transposed. channels, when given, is the
    number of channels x must have.
    """
    x = _float_array("x", x)
    if x.ndim not in (1, 2):
        raise ValueError(f"x must be 1-D (samples) or 2-D (channels × samples), not {x.ndim}-D")
    guess = axis is None and channels is None
    axis = -1 if axis is None else whole("axis", axis, -x.ndim, x.ndim - 1) % x.ndim
    if x.ndim == 1:
        planar = x.reshape(1, -1)
        restore = lambda out: out.reshape(-1)
    elif axis in (1, -1):
        planar = x
        restore = lambda out: out
    else:
        planar = x.T
        restore = lambda out: np.ascontiguousarray(out.T)
    found = planar.shape[0]
    if channels is not None and found != channels:
        raise ValueError(f"x has {found} channel(s); this filter was made for {channels}")
    if found < 1:
        raise ValueError("x has no channels")
    if guess and x.ndim == 2 and found > planar.shape[1]:
        raise ValueError(
            f"x has {found} channels of {planar.shape[1]} samples; for samples × channels "
            "pass axis=0 (or give axis explicitly to filter this array as it is)")
    return np.ascontiguousarray(planar, dtype=np.float64), restore


def modulation(name, value, count):
    """A control signal as a float64 array of count values, or None."""
    if value is None:
        return None
    array = _float_array(name, value)
    if array.ndim != 1 or array.shape[0] != count:
        raise ValueError(
            f"{name} must be 1-D with one value per sample ({count}), not of shape {array.shape}")
    return np.ascontiguousarray(array, dtype=np.float64)


def settings(**given):
    """The given settings checked and converted as the native layer takes them (the names
    are the native layer's); those that are None are left out."""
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
    value = float(value)
    if not math.isfinite(value):
        raise ValueError(f"{name}: {value} is not a finite number")
    return value
