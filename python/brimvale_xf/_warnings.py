"""The package's warnings, and the checks of what a call is about to give that raise them."""

import warnings

import numpy as np


class FilterWarning(UserWarning):
    """Base of the package's warnings: the filter gives something other than what the call
    seems to ask for. ``warnings.simplefilter("error", brimvale_xf.FilterWarning)`` turns
    them all into exceptions."""


class ClampWarning(FilterWarning):
    """The module stored a setting other than the one asked for, clamped into its limits.

    The message reads as the command-line host prints it, for example
    ``cutoff: asked 30000, stored 20000 (range 10 to 20000)``.
    """


class NyquistWarning(FilterWarning):
    """The cutoff, set or swept, lies at or above half the sample rate (or at or below
    0 Hz, or is NaN), where the module's sections pass nothing: those samples come out
    silent, but for the dry part a ``mix`` adds."""


class NonFiniteWarning(FilterWarning):
    """The input holds NaN or infinite samples, which no filter can carry on from: each is
    taken as 0 and the filter plays on, as the command-line host and the plugins do."""


def report(lines, stacklevel):
    for line in lines:
        warnings.warn(line, ClampWarning, stacklevel=stacklevel + 1)


def _what_passes(mix):
    if mix > 0.0:
        return f"only the dry part passes (mix {mix:g}: the input times {mix / (1.0 + mix):.6g})"
    return "the output is silent"


def check_cutoff(rate, settings, stacklevel):
    """A NyquistWarning when the cutoff set (settings, as the module stored them) is one the
    sections pass nothing at."""
    cutoff = settings["cutoff"]
    if not (cutoff < rate * 0.5):
        warnings.warn(
            f"cutoff {cutoff:g} Hz is at or above half the sample rate ({rate * 0.5:g} Hz): "
            f"the filter passes nothing; {_what_passes(settings['mix'])}",
            NyquistWarning, stacklevel=stacklevel + 1)


def check_sweep(rate, settings, control, stacklevel):
    """A NyquistWarning when a cutoff control array takes the cutoff, at some samples, to
    where the sections pass nothing. The cutoff of each sample is worked out as the module
    works it out from its range: (control + 1) × (maximum - minimum) / 2 + minimum."""
    low, high = settings["cutoff_range"]
    cutoffs = (control + 1.0) * (high - low) * 0.5 + low
    silent = ~((cutoffs < rate * 0.5) & (cutoffs > 0.0))
    count = int(np.count_nonzero(silent))
    if count:
        warnings.warn(
            f"cutoff_mod takes the cutoff to or above half the sample rate ({rate * 0.5:g} "
            f"Hz), to or below 0 Hz or to NaN at {count} of {control.size} samples (first at "
            f"sample {int(np.argmax(silent))}): the filter passes nothing there; "
            f"{_what_passes(settings['mix'])} at those samples",
            NyquistWarning, stacklevel=stacklevel + 1)


def check_input(engine, stacklevel):
    """A NonFiniteWarning for NaN or infinite input samples of the engine's last call."""
    count, channel, sample = engine.non_finite_input
    if count:
        warnings.warn(
            f"x holds {count} NaN or infinite sample(s) (first in channel {channel} at sample "
            f"{sample}): each is taken as 0",
            NonFiniteWarning, stacklevel=stacklevel + 1)
