"""lowpass() and Filter: signals through Brimvale-XF, one module instance per channel."""

import warnings

from . import _arrays, _native


class ClampWarning(UserWarning):
    """The module stored a setting other than the one asked for, clamped into its limits.

    The message reads as the command-line host prints it, for example
    ``cutoff: asked 30000, stored 8000 (range 80 to 8000)``.
    """


def _report(lines, stacklevel):
    for line in lines:
        warnings.warn(line, ClampWarning, stacklevel=stacklevel + 1)


def _engine(sample_rate, channels, block, given, stacklevel):
    """Module instances for channels, the clamps of given reported at the caller's caller."""
    engine = _native.Engine(_arrays.sample_rate(sample_rate),
                            _arrays.whole("channels", channels, 1, _arrays.MAX_CHANNELS),
                            _arrays.block_length(block), given)
    _report(engine.clamp_reports, stacklevel + 1)
    return engine


def _run(engine, planar, threads, cutoff_mod, q_mod, gain_mod):
    count = planar.shape[1]
    mods = [_arrays.modulation(name, value, count) for name, value in
            (("cutoff_mod", cutoff_mod), ("q_mod", q_mod), ("gain_mod", gain_mod))]
    return engine.process(planar, *mods, threads)


_SETTINGS_DOC = """
    cutoff : float, Hz. Clamped into ``cutoff_range``.
    q : float, the resonance; 1 is a plain Butterworth response, more raises a peak at the
        cutoff (the whole cascade's gain there is q/√2). Clamped into ``q_range``.
    order : int, 2 to 10 (even; an odd order is raised by one).
    gain_db : float, output gain in dB. Clamped into ``gain_range``.
    mix : float, 0 to 1: the dry signal added, 1 giving the mean of filtered and dry.
    feedback : float, 0 to 1: the last section's output fed back into the input.
    cutoff_range, q_range, gain_range : (minimum, maximum): the limits of the value and the
        span that a modulation array sweeps from -1 to +1.

    Every setting left at None keeps the module's default (see ``info()``). Settings are
    applied ranges first, then order, cutoff, q, gain, mix, feedback, whatever order they
    are given in; a value the module clamps gives a ``ClampWarning``. A setting that is not
    a finite number raises ValueError, one that is not a number TypeError.
"""


class Filter:
    __doc__ = f"""The stateful form of :func:`lowpass`, for a signal that arrives in pieces.

    ``Filter(sample_rate, channels=1, **settings)`` makes one module instance per channel.
    Each :meth:`process` call continues the signal where the previous one stopped, so
    filtering a signal in chunks gives, sample for sample, what one :func:`lowpass` call over
    the whole of it gives. (Blocks of ``block`` samples are counted from the first sample
    ever processed; the module passes a block whose samples are all exactly 0 through as
    silence without running its sections. A chunk boundary that splits a block can
    therefore only differ from one call where part of that block is all zeros: chunks whose
    lengths are multiples of ``block`` never differ.)

    Parameters
    ----------
    sample_rate : int (or a whole float), Hz.
    channels : int, 1 to 4096: the number of channels every :meth:`process` call carries.
{_SETTINGS_DOC}
    block : int, 1 to 65536: samples per block handed to the module.
    axis : int or None: the axis of the arrays along which time runs. None (the default)
        means the last one (channels × samples) and refuses a 2-D array with more channels
        than samples as probably transposed; 0 takes samples × channels.
    threads : int or None: threads to run the channels on (None: one per core). The output
        is the same whatever the number.

    Raises
    ------
    ModuleLoadError : (an OSError) the module cannot be loaded.
    """

    def __init__(self, sample_rate, channels=1, *, cutoff=None, q=None, order=None,
                 gain_db=None, mix=None, feedback=None, cutoff_range=None, q_range=None,
                 gain_range=None, block=512, axis=None, threads=None):
        given = _arrays.settings(
            cutoff=cutoff, q=q, order=order, gain_db=gain_db, mix=mix, feedback=feedback,
            cutoff_range=cutoff_range, q_range=q_range, gain_range=gain_range)
        self._axis = axis
        self._threads = _arrays.thread_count(threads)
        self._engine = _engine(sample_rate, channels, block, given, 2)

    @property
    def sample_rate(self):
        return self._engine.sample_rate

    @property
    def channels(self):
        return self._engine.channels

    @property
    def block(self):
        return self._engine.block

    @property
    def settings(self):
        """The settings in force, as a dict with the keyword names of the constructor.

        A modulation array moves cutoff, q or gain while it plays; the values here are the
        ones set, which a new Filter or :meth:`reset` starts from."""
        return self._engine.settings

    def process(self, x, cutoff_mod=None, q_mod=None, gain_mod=None):
        """Filters the next piece of the signal and returns it as a new float64 array.

        x : float array, 1-D for a one-channel filter or 2-D laid out as ``axis`` says.
        cutoff_mod, q_mod, gain_mod : 1-D float arrays with one value per sample of x,
            shared by all channels, or None for no modulation. -1 gives the lower end of the
            parameter's range, 0 its middle and +1 its upper end (values beyond ±1 go beyond
            the range). The gain moves linearly in amplitude between the two ends. While
            an array drives a parameter it overrides the setting; after the array stops,
            the parameter keeps its last modulated value until it is set again.

        Raises TypeError for a non-float array, ValueError for a wrong shape or length.
        A call interrupted by a signal (Ctrl-C) leaves the filter part of the way through
        x; :meth:`reset` it to start again. Calls from several threads take turns.
        """
        planar, restore = _arrays.signal(x, self._axis, self.channels)
        return restore(_run(self._engine, planar, self._threads, cutoff_mod, q_mod, gain_mod))

    def set(self, *, cutoff=None, q=None, order=None, gain_db=None, mix=None, feedback=None,
            cutoff_range=None, q_range=None, gain_range=None):
        """Changes settings between two :meth:`process` calls; they apply from the next
        sample. Clamps are reported as ``ClampWarning``."""
        given = _arrays.settings(
            cutoff=cutoff, q=q, order=order, gain_db=gain_db, mix=mix, feedback=feedback,
            cutoff_range=cutoff_range, q_range=q_range, gain_range=gain_range)
        _report(self._engine.apply(given), 2)

    def reset(self):
        """Forgets the signal: the filter starts again as a new Filter with the settings in
        force would (section histories, feedback, modulated values, block count)."""
        self._engine.reset()

    def __repr__(self):
        return (f"Filter(sample_rate={self.sample_rate}, channels={self.channels}, "
                f"block={self.block}, settings={self.settings})")


def lowpass(x, sample_rate, cutoff=None, q=None, order=None, gain_db=None, mix=None,
            feedback=None, cutoff_range=None, q_range=None, gain_range=None, cutoff_mod=None,
            q_mod=None, gain_mod=None, block=512, axis=None, threads=None):
    """Filters a signal through Brimvale-XF and returns the result as a new float64 array.

    The samples are handed to the module exactly as ``brimvale-xf apply`` hands over a file
    of doubles, so the result equals its output bit for bit.

    Parameters
    ----------
    x : float64 or float32 array, 1-D (one channel) or 2-D. 2-D arrays are channels ×
        samples unless ``axis=0`` says samples × channels; up to 4096 channels. 1.0 is
        full scale; louder samples pass unclipped. Each channel gets its own module
        instance.
    sample_rate : int (or a whole float), Hz.
{settings}
    cutoff_mod, q_mod, gain_mod : 1-D float arrays with one value per sample, shared by all
        channels, or None. -1 gives the lower end of the parameter's range, 0 its middle and
        +1 its upper end (beyond ±1, beyond the range), as the command-line host's
        modulation files do.
    block : int, 1 to 65536: samples per block handed to the module.
    axis : int or None: the axis along which time runs; see :class:`Filter`.
    threads : int or None: threads to run the channels on, the GIL released (None: one per
        core). The output is the same whatever the number. Ctrl-C interrupts the call
        (between chunks of samples).

    Returns
    -------
    numpy.ndarray of float64, the shape of x.

    Raises
    ------
    TypeError : x or a modulation array is not a float array; a setting is not a number.
    ValueError : a wrong shape, a modulation array of another length, a setting that is not
        finite, a sample rate, block or thread count out of bounds.
    ModuleLoadError : (an OSError) the module cannot be loaded.
    """
    planar, restore = _arrays.signal(x, axis)
    given = _arrays.settings(
        cutoff=cutoff, q=q, order=order, gain_db=gain_db, mix=mix, feedback=feedback,
        cutoff_range=cutoff_range, q_range=q_range, gain_range=gain_range)
    threads = _arrays.thread_count(threads)
    engine = _engine(sample_rate, planar.shape[0], block, given, 2)
    return restore(_run(engine, planar, threads, cutoff_mod, q_mod, gain_mod))


lowpass.__doc__ = lowpass.__doc__.replace("{settings}", _SETTINGS_DOC.strip("\n"))
