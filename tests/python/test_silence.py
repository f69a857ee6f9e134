"""Digital silence inside a signal: the filter's tail rings on through it, as the
continuous filter's does, whatever the block length."""

import numpy as np
import pytest
from scipy import signal

import brimvale_xf as bx

RATE = 48000


def butterworth(x, order, cutoff):
    return signal.sosfilt(signal.butter(order, cutoff, fs=RATE, output="sos"), x)


def impulses():
    x = np.zeros(4096)
    x[0] = 1.0
    x[1536] = 1e-3
    return x


def tone_burst_then_silence():
    t = np.arange(RATE) / RATE
    x = 0.8 * np.sin(2 * np.pi * 150 * t)
    x[RATE // 10:] = 0.0
    return x


def gaps_of_silence():
    x = np.random.default_rng(4).standard_normal(3 * RATE) * 0.2
    for start in (5000, 40000, 90000):
        x[start:start + 9000] = 0.0
    return x


@pytest.mark.parametrize("x, order, cutoff", [
    (impulses(), 4, 200.0),
    (tone_burst_then_silence(), 10, 100.0),
    (gaps_of_silence(), 4, 1000.0),
    (gaps_of_silence(), 8, 300.0),
], ids=["impulses", "burst-order-10", "gaps-order-4", "gaps-order-8"])
@pytest.mark.parametrize("block", [1, 512, 4096])
def test_the_butterworth_case_matches_sosfilt_across_silence(x, order, cutoff, block):
    ours = bx.lowpass(x, RATE, cutoff=cutoff, q=1, order=order, block=block)
    theirs = butterworth(x, order, cutoff)
    assert np.max(np.abs(ours - theirs)) < 1e-12


def test_the_tail_is_neither_cut_nor_frozen():
    x = impulses()
    ours = bx.lowpass(x, RATE, cutoff=200, q=1, order=4)
    theirs = butterworth(x, 4, 200)
    # Still ringing at 600, where a tail cut at the first silent block would read 0, and
    # nothing of the first impulse's tail left over where the second one starts.
    assert ours[600] == pytest.approx(theirs[600], rel=1e-9)
    assert abs(theirs[600]) > 1e-7
    assert ours[1536] == pytest.approx(theirs[1536], rel=1e-6, abs=1e-15)


def test_block_length_changes_no_sample_where_single_samples_are_zero():
    t = np.arange(20000)
    x = np.sin(2 * np.pi * 440 * t / RATE)
    x[::4] = 0.0
    one = bx.lowpass(x, RATE, cutoff=2000, q=4, order=6, block=1)
    whole = bx.lowpass(x, RATE, cutoff=2000, q=4, order=6, block=512)
    np.testing.assert_array_equal(one, whole)


def test_samples_near_the_largest_double_are_filtered_without_overflow():
    # The host hands doubles to the module as they are, with no scaling of its own that
    # could overflow: a signal 2^1020 times louder gives the filter's output 2^1020 times
    # louder, bit for bit.
    x = np.random.default_rng(9).standard_normal(3000) * 0.1
    scale = 2.0 ** 1020
    ours = bx.lowpass(x * scale, RATE, cutoff=1000, q=1, order=4)
    np.testing.assert_array_equal(ours / scale, bx.lowpass(x, RATE, cutoff=1000, q=1, order=4))
