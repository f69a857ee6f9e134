"""lowpass(), filtfilt() and Filter: signals through Brimvale-XF. The channels of one
call share its setting and run together in the filter engine's vector lanes when the module
loaded is the release the package was built with; a module of another release runs one
instance per channel."""

import math
import warnings
from typing import Any, Dict, Optional, Union

import numpy as np
import numpy.typing as npt

from . import _arrays, _keywords, _native
from ._warnings import FilterWarning, check_cutoff, check_input, check_sweep, report

# What a steady start settles to: the output moves by no more than this, relative to the
# level it settles at, over a stretch of at least SETTLE_SECONDS.
SETTLE_TOLERANCE = 1e-12
SETTLE_SECONDS = 0.2  # two periods at the lowest cutoff the module takes (10 Hz)
SETTLE_LIMIT_SECONDS = 600.0


def _engine(rate, channels, block, given, stacklevel, threads=1):
    """The filter for channels with the given settings, their clamps reported at the
    caller's caller, its channels grouped for calls on `threads` threads (0: one per core). A range asked for is set over the widest range first, so that any
    range within the module's limits lands as asked (the module caps a new minimum at the
    maximum in force before it)."""
    widest = {name: _arrays.LIMITS[name] for name in _native.RANGE_SETTINGS if name in given}
    engine = _native.Engine(rate, _arrays.whole("channels", channels, 1, _arrays.MAX_CHANNELS),
                            _arrays.block_length(block), widest, threads)
    report(engine.apply(given), stacklevel + 1)
    return engine


def _start(start):
    if not (isinstance(start, str) and start in ("rest", "steady")):
        raise ValueError(f"start must be 'rest' or 'steady', not {start!r}")
    return start == "steady"


def _settle(engine, values, threads, stacklevel):
    """Runs a constant (one value per channel) through the engine until its output has
    settled; returns the deviation reached (see Filter.settle)."""
    if not np.any(values):
        return 0.0
    rate, block = engine.sample_rate, engine.block
    chunk = block * math.ceil(rate * SETTLE_SECONDS / block)
    limit = rate * SETTLE_LIMIT_SECONDS
    constant = np.repeat(values[:, None], chunk, axis=1)
    done = 0
    while True:
        y = engine.process(constant, None, None, None, threads)
        done += chunk
        last = y[:, -1:]
        level = np.maximum(np.abs(last[:, 0]), np.abs(values))
        moved = np.max(np.abs(y - last), axis=1)
        deviation = float(np.max(np.where(level > 0, moved / np.where(level > 0, level, 1), 0)))
        if deviation <= SETTLE_TOLERANCE or not math.isfinite(deviation):
            break
        if done >= limit:
            warnings.warn(f"the filter did not settle within {done} samples: its output "
                          f"still moves by {deviation:.3g} of its level", FilterWarning,
                          stacklevel=stacklevel + 1)
            break
    return deviation


def _run(engine, planar, threads, cutoff_mod, q_mod, gain_mod, stacklevel, rows=None):
    """The engine's output for planar, written into rows (channels × samples, C-ordered
    float64) when given."""
    count = planar.shape[1]
    mods = [_arrays.apart(_arrays.modulation(name, value, count), rows) for name, value in
            (("cutoff_mod", cutoff_mod), ("q_mod", q_mod), ("gain_mod", gain_mod))]
    planar = _arrays.apart(planar, rows)
    settings = engine.settings
    if mods[0] is None:
        check_cutoff(engine.sample_rate, settings, stacklevel + 1)
    else:
        check_sweep(engine.sample_rate, settings, mods[0], stacklevel + 1)
    out = engine.process(planar, *mods, threads, rows)
    check_input(engine, stacklevel + 1)
    return out


def _give(result, restore, out, rows):
    """The call's result as x's layout: out itself when given (written through rows, or
    copied in where it has no rows view)."""
    if out is None:
        return restore(result)
    if rows is None:
        np.copyto(out, restore(result))
    return out


def _limits_doc():
    limits = _arrays.LIMITS

    def span(name, unit=""):
        low, high = limits[name]
        return f"{low:g} to {high:g}{unit}"

    return f"""
    cutoff : float, Hz, within ``cutoff_range``. Default 440 (the module's).
    q : float, the resonance, within ``q_range``. Default 1: a plain Butterworth response.
        More raises a peak at the cutoff (the whole cascade's gain there is q/√2).
    order : int, {span("order")}, even: an odd order is raised by one. Default 4 (the
        module's).
    gain_db : float, output gain in dB, within ``gain_range``. Default 0.
    mix : float, {span("mix")}: the dry signal added, 1 giving the mean of filtered and dry.
        Default 0.
    feedback : float, {span("feedback")}: the last section's output fed back into the
        input. Default 0.
    cutoff_range : (minimum, maximum) Hz, each within {span("cutoff_range")}. Default
        ({span("cutoff_range").replace(" to ", ", ")}), as wide as the module allows.
    q_range : (minimum, maximum), each within {span("q_range")}. Default (1, 5) (the
        module's).
    gain_range : (minimum, maximum) dB, each within {span("gain_range")}. Default (-12, 12)
        (the module's).

    A range is the limits of its value and the span that a modulation array sweeps from
    -1 to +1. Settings are applied ranges first, then order, cutoff, q, gain, mix,
    feedback, whatever order they are given in. A value beyond its limits is clamped into
    them with a ``ClampWarning``, as the module does (``q=0`` gives 1, ``order=7`` gives 8,
    ``cutoff=30000`` gives 20000); a cutoff at or above half the sample rate gives a
    ``NyquistWarning``: there the filter passes nothing. A setting that is not a finite
    number (or too large for a double) raises ValueError, one that is not a real number
    TypeError.
"""


_SETTINGS_DOC = _limits_doc()

# The out= parameter, as lowpass and filtfilt document it.
_OUT_DOC = """    out : float64 numpy array of the shape of x, or None (the default): where the result
        is written, in place, and which is then returned. It may be x itself (a float64
        array), which is then filtered in place; an out that overlaps x or a modulation
        array otherwise has that array copied first. Time along out's last axis, C-ordered
        (the default layout), is written directly; any other layout goes through a
        temporary. A fresh result costs the pages of a new array: for a large signal filtered
        again and again, an out kept between calls saves that."""

Rate = Union[int, float]  # Hz, a whole number
Signal = npt.NDArray[np.float64]

_ARRAY_DOC = """x : array of floats (float64, float32, float16) or integers (int16, int32, ...),
        of any number of dimensions: time runs along ``axis`` (default -1, the last, as in
        scipy.signal), every other axis holds channels, up to 4096 of them in all. Integers
        are taken as their values (1.0 is full scale; louder samples pass unclipped). A
        masked array is refused while anything in it is masked. NaN or infinite samples
        are taken as 0 and give a ``NonFiniteWarning``."""


class Filter:
    __doc__ = f"""The stateful form of :func:`lowpass`, for a signal that arrives in pieces.

    ``Filter(fs, channels=1, **settings)`` makes a filter for that many channels with one
    setting: they run together in the filter engine's vector lanes when the module loaded is
    the release the package was built with, else one module instance each. Each
    :meth:`process` call continues the signal where the previous one stopped, so filtering
    a signal in chunks gives, sample for sample, what one :func:`lowpass` call over the
    whole of it gives. (Blocks of ``block`` samples are counted from the first sample ever
    processed; the module passes a block whose samples are all exactly 0 through as
    silence. A chunk boundary that splits a block can therefore only differ from one call
    where part of that block is all zeros: chunks whose lengths are multiples of ``block``
    never differ.)

    A Filter pickles and copies (``copy.copy``, ``copy.deepcopy``) as its settings: the
    copy is a new Filter that starts from rest. A Filter that has processed anything since
    it was made or last :meth:`reset` refuses to be copied (TypeError), since its copy would
    not continue its signal.

    Parameters
    ----------
    fs : int (or a whole float), Hz, 1 to 2**31 - 1: the sample rate (``sample_rate=``
        is the older name).
    channels : int, 1 to 4096: the number of channels every :meth:`process` call carries.
{_SETTINGS_DOC}
    block : int, 1 to 65536: samples per block handed to the module. Default 512.
    axis : int: the axis of the arrays along which time runs; default -1, the last
        (channels × samples); 0 takes samples × channels.
    threads : int or None: threads to run the channels on (None: one per core). The output
        is the same whatever the number.

    Raises
    ------
    ModuleLoadError : (an OSError) the module cannot be loaded.
    """

    @_keywords.takes_settings
    def __init__(self, fs: Optional[Rate] = None, channels: int = 1, *,
                 settings=_keywords.SETTINGS, block: int = 512, axis: int = -1,
                 threads: Optional[int] = None, sample_rate: Optional[Rate] = None) -> None:
        rate = _arrays.sample_rate(fs, sample_rate)
        given = _arrays.settings(defaults=True, **settings)
        self._axis = _arrays.whole("axis", axis, -(2**31), 2**31 - 1)
        self._threads = _arrays.thread_count(threads)
        # The channels grouped as for one thread whatever the threads: a channel silent at
        # the end of a modulated stretch goes on from its group's values (see the README),
        # so that its groups may not change with the threads from call to call.
        self._engine = _engine(rate, channels, block, given, 2)
        self._fresh = True  # nothing processed since it was made or reset

    @property
    def sample_rate(self) -> int:
        return self._engine.sample_rate

    fs = sample_rate

    @property
    def channels(self) -> int:
        return self._engine.channels

    @property
    def block(self) -> int:
        return self._engine.block

    @property
    def settings(self) -> Dict[str, Any]:
        """The settings in force, as a dict with the keyword names of the constructor.

        A modulation array moves cutoff, q or gain while it plays; the values here are the
        ones set, which a new Filter or :meth:`reset` starts from."""
        return self._engine.settings

    def process(self, x: npt.ArrayLike, cutoff_mod: Optional[npt.ArrayLike] = None,
                q_mod: Optional[npt.ArrayLike] = None,
                gain_mod: Optional[npt.ArrayLike] = None, *,
                out: Optional[Signal] = None) -> Signal:
        """Filters the next piece of the signal and returns it as a new float64 array of
        the shape of x (or in ``out``, as for :func:`lowpass`).

        x : array laid out as ``axis`` says, with the filter's number of channels (a 1-D
            array for a one-channel filter); floats or integers as for :func:`lowpass`.
        cutoff_mod, q_mod, gain_mod : 1-D float arrays with one value per sample of x,
            shared by all channels, or None for no modulation. -1 gives the lower end of the
            parameter's range, 0 its middle and +1 its upper end (values beyond ±1 go beyond
            the range). The gain moves linearly in amplitude between the two ends. While
            an array drives a parameter it overrides the setting; after the array stops,
            the parameter keeps its last modulated value until it is set again. A sweep that
            takes the cutoff to half the sample rate or beyond gives a ``NyquistWarning``.

        Raises TypeError for an array of another kind, ValueError for a wrong shape or
        length. A call interrupted by a signal (Ctrl-C) leaves the filter part of the way
        through x; :meth:`reset` it to start again. Calls from several threads take turns.
        """
        planar, restore = _arrays.signal(x, self._axis, self.channels)
        rows = None if out is None else _arrays.output(out, np.shape(x), self._axis)
        result = _run(self._engine, planar, self._threads, cutoff_mod, q_mod, gain_mod, 2, rows)
        self._fresh = self._fresh and planar.shape[1] == 0
        return _give(result, restore, out, rows)

    def settle(self, value: npt.ArrayLike) -> float:
        """Brings the filter to the state a constant input of value has left it in, as if
        the signal had held value for ever: the counterpart of starting scipy's ``sosfilt``
        with ``zi = sosfilt_zi(sos) * value``.

        The module has no way to set its sections' histories, so the constant is run through
        it, in whole blocks, until its output moves by no more than 1e-12 of its level over
        a stretch of 0.2 s (at most 600 s of signal; a filter that has not settled by then
        gives a ``FilterWarning``). The output of those samples is dropped.

        value : a number, or one per channel (an array of the channels' shape).
        Returns the deviation reached: the largest move of the output over the last stretch,
        relative to its level (0 for a value of 0, which leaves the filter as it is).
        """
        values = _arrays.real_array("value", value, integers=True).astype(np.float64)
        if values.size not in (1, self.channels):
            raise ValueError(f"value must be one number or one per channel "
                             f"({self.channels}), not {values.size}")
        values = np.broadcast_to(values.reshape(-1), (self.channels,)).copy()
        if not np.all(np.isfinite(values)):
            raise ValueError("value must be finite")
        deviation = _settle(self._engine, values, self._threads, 2)
        self._fresh = self._fresh and not np.any(values)
        return deviation

    @_keywords.takes_settings
    def set(self, *, settings=_keywords.SETTINGS) -> None:
        """Changes settings between two :meth:`process` calls; they apply from the next
        sample. Clamps are reported as ``ClampWarning``."""
        given = _arrays.settings(**settings)
        report(self._engine.apply(given), 2)

    def reset(self) -> None:
        """Forgets the signal: the filter starts again as a new Filter with the settings in
        force would (section histories, feedback, modulated values, block count)."""
        self._engine.reset()
        self._fresh = True

    def _config(self):
        return {"fs": self.sample_rate, "channels": self.channels, "block": self.block,
                "axis": self._axis, "threads": self._threads or None, **self.settings}

    def __reduce__(self):
        if not self._fresh:
            raise TypeError(
                "a Filter that has processed samples cannot be copied or pickled: the copy "
                "would start from rest, not where this one is; reset() it first, or make a "
                "new Filter(**f.settings) and bring it where you need it")
        return (_rebuild, (self._config(),))

    def __copy__(self):
        return _rebuild(self.__reduce__()[1][0])

    def __deepcopy__(self, memo):
        return self.__copy__()

    def __repr__(self):
        return (f"Filter(fs={self.sample_rate}, channels={self.channels}, "
                f"block={self.block}, settings={self.settings})")


def _rebuild(config):
    """A new Filter from the configuration of one that pickled (its settings stored by the
    module, so within their limits: nothing is clamped again)."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", FilterWarning)
        return Filter(**config)


def _prepare(x, fs, sample_rate, axis, threads, block, given, stacklevel):
    """The pieces lowpass() and filtfilt() share: x laid out, the engine made (None when x
    has no channels)."""
    planar, restore = _arrays.signal(x, axis)
    rate = _arrays.sample_rate(fs, sample_rate)
    given = _arrays.settings(defaults=True, **given)
    threads = _arrays.thread_count(threads)
    _arrays.block_length(block)
    engine = _engine(rate, planar.shape[0], block, given, stacklevel + 1, threads) \
        if planar.shape[0] else None
    return planar, restore, engine, threads


@_keywords.takes_settings
def lowpass(x: npt.ArrayLike, fs: Optional[Rate] = None, settings=_keywords.SETTINGS,
            cutoff_mod: Optional[npt.ArrayLike] = None, q_mod: Optional[npt.ArrayLike] = None,
            gain_mod: Optional[npt.ArrayLike] = None, block: int = 512, axis: int = -1,
            threads: Optional[int] = None, start: str = "rest",
            sample_rate: Optional[Rate] = None, *, out: Optional[Signal] = None) -> Signal:
    planar, restore, engine, threads = _prepare(
        x, fs, sample_rate, axis, threads, block, settings, 2)
    steady = _start(start)
    rows = None if out is None else _arrays.output(out, np.shape(x), axis)
    if engine is None:
        return _give(np.zeros(planar.shape), restore, out, None)
    if steady and planar.shape[1]:
        _settle(engine, planar[:, 0].copy(), threads, 2)
    result = _run(engine, planar, threads, cutoff_mod, q_mod, gain_mod, 2, rows)
    return _give(result, restore, out, rows)


lowpass.__doc__ = f"""Filters a signal through Brimvale-XF and returns the result as a new
    float64 array of the shape of x.

    ``lowpass(x, fs, cutoff=1000, order=4)`` is, at the default Q of 1, scipy's
    ``sosfilt(butter(4, 1000, fs=fs, output="sos"), x)`` to rounding. The samples are
    handed to the module exactly as ``brimvale-xf apply`` hands over a file of doubles, so
    the result equals its output bit for bit (given the same settings: the command-line
    host keeps the module's defaults of Q 1.5 and a cutoff range of 80 to 8000 Hz).

    Parameters
    ----------
    {_ARRAY_DOC}
    fs : int (or a whole float), Hz, 1 to 2**31 - 1: the sample rate (``sample_rate=`` is
        the older name). A rate with a fraction of a Hz raises ValueError: the module runs
        at whole rates.
{_SETTINGS_DOC}
    cutoff_mod, q_mod, gain_mod : 1-D float arrays with one value per sample, shared by all
        channels, or None. -1 gives the lower end of the parameter's range, 0 its middle and
        +1 its upper end (beyond ±1, beyond the range), as the command-line host's
        modulation files do.
    block : int, 1 to 65536: samples per block handed to the module. Default 512.
    axis : int: the axis along which time runs. Default -1.
    threads : int or None: threads to run the channels on, the GIL released (None: one per
        core). The output is the same whatever the number. Ctrl-C interrupts the call.
    start : "rest" (the default: the filter starts from silence, as ``sosfilt`` without
        ``zi``) or "steady": the filter first settles on each channel's first sample, as
        ``sosfilt`` with ``zi = sosfilt_zi(sos) * x[..., 0]`` starts (see
        :meth:`Filter.settle`), so that a signal that begins away from 0 has no start
        transient.

{_OUT_DOC}

    Returns
    -------
    numpy.ndarray of float64, the shape of x (out, when given).

    Raises
    ------
    TypeError : x or a modulation array is not a real array; a setting is not a number.
    ValueError : a wrong shape, a modulation array of another length, a setting that is not
        finite, a sample rate, block or thread count out of bounds, an out of another shape
        or read-only (TypeError for an out that is not a float64 array).
    ModuleLoadError : (an OSError) the module cannot be loaded.
    """


def _pad(planar, padtype, padlen):
    """The signal extended at both ends as scipy's filtfilt extends it."""
    if padlen == 0:
        return planar
    head, tail = planar[:, padlen:0:-1], planar[:, -2:-(padlen + 2):-1]
    first, last = planar[:, :1], planar[:, -1:]
    if padtype == "odd":
        head, tail = 2 * first - head, 2 * last - tail
    elif padtype == "constant":
        head = np.repeat(first, padlen, axis=1)
        tail = np.repeat(last, padlen, axis=1)
    return np.concatenate([head, planar, tail], axis=1)


@_keywords.takes_settings
def filtfilt(x: npt.ArrayLike, fs: Optional[Rate] = None, settings=_keywords.SETTINGS,
             padtype: Optional[str] = "odd", padlen: Optional[int] = None, block: int = 512,
             axis: int = -1, threads: Optional[int] = None,
             sample_rate: Optional[Rate] = None) -> Signal:
    planar, restore, engine, threads = _prepare(
        x, fs, sample_rate, axis, threads, block, settings, 2)
    if not (padtype is None or isinstance(padtype, str) and
            padtype in ("odd", "even", "constant")):
        raise ValueError(f"padtype must be 'odd', 'even', 'constant' or None, not {padtype!r}")
    if engine is None:
        return restore(np.zeros(planar.shape))
    stored = engine.settings
    if padtype is None:
        padlen = 0
    elif padlen is None:
        # As scipy counts it: 3 × the taps of the whole cascade, less the trailing zeros
        # the sections all share.
        sos = _native.design_sections(engine.sample_rate, stored["order"], stored["cutoff"],
                                      stored["q"], stored["gain_db"])
        taps = 2 * sos.shape[0] + 1 - min(np.sum(sos[:, 2] == 0), np.sum(sos[:, 5] == 0))
        padlen = 3 * int(taps)
    else:
        padlen = _arrays.whole("padlen", padlen, 0, 2**62)
    if planar.shape[1] <= padlen:
        raise ValueError(f"x must be longer than padlen ({padlen} samples) along axis, "
                         f"not {planar.shape[1]}")
    extended = _pad(planar, padtype, padlen)
    _settle(engine, extended[:, 0].copy(), threads, 2)
    forward = _run(engine, np.ascontiguousarray(extended), threads, None, None, None, 2)
    engine.reset()
    backward = np.ascontiguousarray(forward[:, ::-1])
    _settle(engine, backward[:, 0].copy(), threads, 2)
    out = engine.process(backward, None, None, None, threads)[:, ::-1]
    return restore(np.ascontiguousarray(out[:, padlen:planar.shape[1] + padlen]))


filtfilt.__doc__ = f"""Filters a signal forwards and then backwards, for a response of no
    phase shift and twice the attenuation in dB: scipy's ``sosfiltfilt`` done by the module.

    The signal is first extended at both ends by ``padlen`` samples (``padtype`` "odd", the
    default: mirrored about the end sample and negated; "even": mirrored; "constant": the end
    sample repeated; None: no extension). Each pass starts steady, settled on its first
    sample as :meth:`Filter.settle` settles (the counterpart of ``sosfiltfilt``'s
    ``sosfilt_zi``). The default ``padlen`` is scipy's: 3 × (2 × sections + 1), less the
    trailing zero taps all sections share.

    Parameters
    ----------
    {_ARRAY_DOC}
    fs : int (or a whole float), Hz: the sample rate, as for :func:`lowpass`.
{_SETTINGS_DOC}
    padtype : "odd", "even", "constant" or None.
    padlen : int or None: samples of extension at each end; x must be longer than that.
    block, axis, threads : as for :func:`lowpass`. No modulation: a swept parameter would
        not sweep back the same way.

{_OUT_DOC}

    Returns
    -------
    numpy.ndarray of float64, the shape of x (out, when given).
    """
