"""At Q 1 the filter is scipy's Butterworth low-pass of the same order."""

import numpy as np
import pytest
from scipy import signal

import brimvale_xf as bx
from conftest import RATE


@pytest.mark.parametrize("order", [2, 4, 6, 8, 10])
@pytest.mark.parametrize("cutoff", [100.0, 1000.0, 7900.0])
def test_q_1_filters_as_scipys_butterworth(noise, order, cutoff):
    x = noise(2, 8000)
    sos = signal.butter(order, cutoff, fs=RATE, output="sos")
    ours = bx.lowpass(x, RATE, cutoff=cutoff, q=1.0, order=order)
    theirs = signal.sosfilt(sos, x, axis=-1)
    # Same filter, other rounding: the sections are split and scaled differently.
    assert np.max(np.abs(ours - theirs)) < 1e-9 * np.max(np.abs(theirs))


@pytest.mark.parametrize("order", [2, 6, 10])
def test_response_at_q_1_is_butterworths_and_q_sets_the_gain_at_the_cutoff(order):
    frequencies, h = bx.response(RATE, cutoff=1000.0, q=1.0, order=order, length=8192)
    assert frequencies[0] == 0 and frequencies[-1] == RATE / 2 and h.dtype == complex
    _, expected = signal.sosfreqz(signal.butter(order, 1000.0, fs=RATE, output="sos"),
                                  worN=frequencies, fs=RATE)
    assert np.max(np.abs(h - expected)) < 1e-9
    at_cutoff = np.argmin(np.abs(frequencies - 1000.0))
    for q in (1.0, 2.5, 5.0):
        f, h = bx.response(RATE, cutoff=frequencies[at_cutoff], q=q, order=order, length=8192)
        assert abs(abs(h[at_cutoff]) - q / np.sqrt(2)) < 1e-6
