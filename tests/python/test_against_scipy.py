"""At Q 1 the filter is scipy's Butterworth low-pass of the same order; its sections, its
response, its steady start and its forward-backward filtering are scipy's counterparts."""

import warnings

import numpy as np
import pytest
from scipy import signal

import brimvale_xf as bx
from conftest import RATE


def butter(order, cutoff, rate=RATE):
    return signal.butter(order, cutoff, fs=rate, output="sos")


@pytest.mark.parametrize("order", [2, 4, 6, 8, 10])
@pytest.mark.parametrize("cutoff", [100.0, 1000.0, 7900.0, 15000.0])
def test_the_default_q_filters_as_scipys_butterworth(noise, order, cutoff):
    x = noise(2, 8000)
    with warnings.catch_warnings():
        warnings.simplefilter("error")  # 15 kHz lies within the default cutoff range
        ours = bx.lowpass(x, RATE, cutoff=cutoff, order=order)
    theirs = signal.sosfilt(butter(order, cutoff), x, axis=-1)
    # Same filter, other rounding: the sections are split and scaled differently.
    assert np.max(np.abs(ours - theirs)) < 1e-9 * np.max(np.abs(theirs))


# Settings whose sections and response are compared: resonant, with gain, at the ends.
DESIGNS = [
    dict(cutoff=1000.0, order=2),
    dict(cutoff=440.0, q=4.0, order=6, gain_db=-6.0),
    dict(cutoff=20000.0, q=20.0, order=10, gain_db=12.0, q_range=(1, 20)),
    dict(cutoff=10.0, q=3.0, order=4),
]


@pytest.mark.parametrize("settings", DESIGNS)
def test_the_sections_are_what_the_modules_response_implies(noise, settings):
    sos = bx.sos(RATE, **settings)
    assert sos.shape == (settings["order"] // 2, 6) and np.all(sos[:, 3] == 1.0)
    frequencies = np.geomspace(1.0, RATE / 2 - 1, 300)
    _, measured = bx.response(RATE, frequencies, length=1 << 20, **settings)
    _, designed = signal.sosfreqz(sos, worN=frequencies, fs=RATE)
    assert np.max(np.abs(measured - designed)) < 1e-9 * np.max(np.abs(designed))
    x = noise(1, 5000)[0]
    filtered = signal.sosfilt(sos, x)
    assert np.max(np.abs(bx.lowpass(x, RATE, **settings) - filtered)) < 1e-9 * np.max(
        np.abs(filtered))


def test_the_sections_at_q_1_have_butterworths_poles_and_zeros():
    for order, cutoff in ((2, 1000.0), (8, 3000.0)):
        ours = signal.sos2zpk(bx.sos(RATE, cutoff=cutoff, order=order))
        theirs = signal.sos2zpk(butter(order, cutoff))
        assert np.allclose(np.sort_complex(ours[1]), np.sort_complex(theirs[1]), atol=1e-12)
        assert np.isclose(ours[2], theirs[2], rtol=1e-12)


@pytest.mark.parametrize("worN,whole", [(512, False), (1000, True), (7, False), (None, False)])
def test_response_takes_a_count_as_sosfreqz_does(worN, whole):
    w, h = bx.response(RATE, worN, whole=whole, cutoff=1000.0, order=6)
    if worN is None:  # the measured impulse's own grid: 0 to half the rate inclusive
        assert np.array_equal(w, np.fft.rfftfreq(65536, 1 / RATE))
        expected_w, expected = signal.sosfreqz(butter(6, 1000.0), worN=w, fs=RATE)
    else:  # the same frequencies to the bit
        expected_w, expected = signal.sosfreqz(butter(6, 1000.0), worN, whole=whole, fs=RATE)
        assert np.array_equal(w, expected_w)
    assert h.dtype == complex
    assert np.max(np.abs(h - expected)) < 1e-12


def test_q_sets_the_gain_at_the_cutoff():
    for order in (2, 6, 10):
        for q in (1.0, 2.5, 5.0):
            _, h = bx.response(RATE, [1000.0], cutoff=1000.0, q=q, order=order)
            assert abs(abs(h[0]) - q / np.sqrt(2)) < 1e-9


def test_a_long_impulse_rings_on_across_blocks():
    """Beyond one block of 65536 samples the impulse goes on through blocks of zeros, which
    the module would take for silence: a 10 Hz cutoff at Q 20 still rings there."""
    settings = dict(cutoff=10.0, q=20.0, q_range=(1, 20), order=10)
    frequencies = np.linspace(5.0, 15.0, 41)
    _, h = bx.response(RATE, frequencies, length=1 << 22, **settings)
    _, expected = signal.sosfreqz(bx.sos(RATE, **settings), worN=frequencies, fs=RATE)
    assert np.max(np.abs(h - expected)) < 1e-9 * np.max(np.abs(expected))


def test_a_cutoff_at_half_the_rate_designs_silent_sections():
    with pytest.warns(bx.NyquistWarning, match="passes nothing"):
        sos = bx.sos(16000, cutoff=8000.0, order=4)
    assert np.all(sos[:, :3] == 0.0)


@pytest.mark.parametrize("settings", [dict(cutoff=1000.0, order=4),
                                      dict(cutoff=200.0, order=10)])
def test_a_steady_start_is_sosfilt_from_its_steady_state(noise, settings):
    x = noise(3, 6000) + np.array([[0.5], [-2.0], [0.0]])  # channels away from 0, and at it
    sos = butter(settings["order"], settings["cutoff"])
    zi = signal.sosfilt_zi(sos)[:, None, :] * x[:, 0][None, :, None]
    theirs, _ = signal.sosfilt(sos, x, zi=zi)
    ours = bx.lowpass(x, RATE, start="steady", **settings)
    assert np.max(np.abs(ours - theirs)) < 1e-9 * np.max(np.abs(theirs))
    # From rest the start transient is large.
    assert np.max(np.abs(bx.lowpass(x, RATE, **settings) - theirs)) > 0.1


@pytest.mark.parametrize("padtype,padlen", [("odd", None), ("even", None), ("constant", None),
                                            (None, None), ("odd", 500)])
def test_filtfilt_is_sosfiltfilt(noise, padtype, padlen):
    x = noise(2, 4000) + 1.0
    sos = butter(6, 800.0)
    theirs = signal.sosfiltfilt(sos, x, padtype=padtype, padlen=padlen)
    ours = bx.filtfilt(x, RATE, cutoff=800.0, order=6, padtype=padtype, padlen=padlen)
    assert np.max(np.abs(ours - theirs)) < 1e-9 * np.max(np.abs(theirs))


def test_filtfilt_along_an_axis_of_a_3_d_array(noise):
    x = noise(12, 3000).reshape(3, 4, 3000).transpose(0, 2, 1)  # time along axis 1
    sos = butter(4, 2000.0)
    ours = bx.filtfilt(x, fs=RATE, cutoff=2000.0, axis=1)
    assert ours.shape == x.shape
    assert np.max(np.abs(ours - signal.sosfiltfilt(sos, x, axis=1))) < 1e-9
