"""Many channels with one setting run in the engine's lanes: every channel is, to the bit,
what a call with that channel alone gives, whatever the array's shape and axis."""

import numpy as np
import pytest

import brimvale_xf as bx
from conftest import RATE, same_bits

# The inputs hold NaN and infinities on purpose.
pytestmark = pytest.mark.filterwarnings("ignore::brimvale_xf.NonFiniteWarning")


def mono_calls(x, **settings):
    """Each channel of a channels × samples array through a call of its own."""
    return np.stack([bx.lowpass(row, RATE, **settings) for row in x])


def hard_input(channels, frames, seed=11):
    """Noise with exact zeros, silence that outlasts the tails, NaN, infinities and samples
    that overflow the recursion, each channel differently."""
    rng = np.random.default_rng(seed)
    x = rng.standard_normal((channels, frames)) * 0.2
    for c in range(channels):
        start = rng.integers(0, frames // 2)
        x[c, start:start + rng.integers(1, frames // 3)] = 0.0
        x[c, rng.integers(0, frames, 3)] = rng.choice([np.nan, np.inf, -np.inf, -0.0, 1e300], 3)
    return x


def test_sixty_four_channels_equal_sixty_four_mono_calls():
    x = hard_input(64, 100_000)
    settings = dict(order=4, cutoff=900.0, q=3.0, feedback=0.3, mix=0.2, gain_db=4.0)
    assert same_bits(bx.lowpass(x, RATE, threads=1, **settings), mono_calls(x, **settings))


@pytest.mark.parametrize("channels", [1, 2, 3, 5, 8, 17, 33])
def test_modulated_channels_equal_mono_calls_whatever_the_threads(channels):
    x = hard_input(channels, 20_000, seed=channels)
    t = np.arange(x.shape[1])
    settings = dict(order=6, cutoff_mod=np.sin(t * 3e-4), q_mod=np.cos(t * 1e-3),
                    gain_mod=np.sin(t * 2e-4) * 1.2, cutoff_range=(100.0, 6000.0))
    expected = mono_calls(x, **settings)
    for threads in (1, 3, None):
        assert same_bits(bx.lowpass(x, RATE, threads=threads, **settings), expected), threads


def test_arrays_of_more_dimensions_along_any_axis():
    x = hard_input(24, 6000).reshape(2, 3, 4, 6000)
    settings = dict(order=8, cutoff=1500.0, q=1.2)
    expected = mono_calls(x.reshape(24, 6000), **settings).reshape(x.shape)
    assert same_bits(bx.lowpass(x, RATE, **settings), expected)
    moved = np.moveaxis(x, -1, 1)
    assert same_bits(bx.lowpass(moved, RATE, axis=1, **settings), np.moveaxis(expected, -1, 1))


def test_settings_changed_between_pieces_reach_every_channel():
    """A change after a control array has moved the cutoff meets the moved value, in the
    group as in a lone channel; the order rebuilds the sections."""
    x = hard_input(9, 12_000, seed=3)
    mod = np.sin(np.arange(4000) * 1e-3)
    steps = [
        (dict(cutoff_mod=mod), {}),
        ({}, dict(cutoff=1000.0, feedback=0.4)),
        ({}, dict(order=8, mix=0.5)),
    ]

    def run(filter_, signal):
        out = []
        for piece, (mods, change) in zip(np.split(signal, 3, axis=-1), steps):
            if change:
                filter_.set(**change)
            out.append(filter_.process(piece, **mods))
        return np.concatenate(out, axis=-1)

    group = run(bx.Filter(RATE, channels=9, cutoff=1000.0, threads=1), x)
    for c in range(9):
        assert same_bits(group[c], run(bx.Filter(RATE, cutoff=1000.0), x[c])), c


def test_the_first_non_finite_input_is_found_in_any_group():
    x = np.random.default_rng(2).standard_normal((40, 3000)) * 0.1
    x[35, 10] = np.inf
    x[20, 2999] = np.nan
    x[20, 123] = -np.inf
    with pytest.warns(bx.NonFiniteWarning, match=r"3 NaN .* channel 20 at sample 123\b"):
        bx.lowpass(x, RATE, threads=1)
