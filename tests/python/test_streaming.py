"""Filter: state kept across process() calls, set() between them, reset()."""

import numpy as np
import pytest

import brimvale_xf as bx
from conftest import RATE, same_bits

SETTINGS = {"cutoff": 700.0, "q": 3.0, "order": 6, "feedback": 0.3, "mix": 0.2}


def chunks(x, lengths):
    """x cut along its last axis into pieces of the given lengths, the rest last."""
    cuts = np.cumsum(lengths)
    return np.split(x, cuts[cuts < x.shape[-1]], axis=-1)


@pytest.mark.parametrize("lengths", [
    [512] * 20,                      # block multiples: equal even across silence
    [1, 1, 510, 1024, 3000, 7],      # arbitrary cuts through blocks
    list(np.random.default_rng(3).integers(0, 900, 40)),  # including empty chunks
], ids=["blocks", "odd", "random"])
def test_chunked_processing_equals_one_call(noise, lengths):
    x = noise(2, 12000)
    t = np.arange(x.shape[1]) / RATE
    mod = np.sin(2 * np.pi * 5 * t)
    whole = bx.lowpass(x, RATE, cutoff_mod=mod, **SETTINGS)
    f = bx.Filter(RATE, channels=2, **SETTINGS)
    pieces = [f.process(piece, cutoff_mod=m)
              for piece, m in zip(chunks(x, lengths), chunks(mod, lengths))]
    assert same_bits(np.concatenate(pieces, axis=-1), whole)


def test_chunks_keep_the_block_grid_across_silence(noise):
    x = noise(1, 8192)[0]
    x[1024:3072] = 0.0  # whole blocks of zeros, passed as silence: the ringing stops
    f = bx.Filter(RATE, block=256, **SETTINGS)
    pieces = [f.process(piece) for piece in chunks(x, [100, 1000, 1500, 2500])]
    assert same_bits(np.concatenate(pieces), bx.lowpass(x, RATE, block=256, **SETTINGS))


def test_reset_starts_again_as_new_with_the_settings_in_force(noise):
    x = noise(1, 4000)[0]
    f = bx.Filter(RATE)
    # A minimum above the default maximum lands only once the maximum has moved.
    f.set(cutoff_range=(80.0, 20000.0))
    f.set(cutoff_range=(9000.0, 20000.0), q=4.0)
    mod = np.linspace(-1, 1, x.size)
    first = [f.process(x, cutoff_mod=mod, gain_mod=mod), f.process(x)]
    f.reset()
    again = [f.process(x, cutoff_mod=mod, gain_mod=mod), f.process(x)]
    assert same_bits(np.stack(first), np.stack(again))
    assert f.settings["cutoff_range"] == (9000.0, 20000.0) and f.settings["cutoff"] == 9000.0


def test_set_applies_from_the_next_sample_as_a_control_pin_would(noise):
    x = noise(2, 3000)
    f = bx.Filter(RATE, channels=2, cutoff_range=(1000.0, 3000.0), cutoff=1000.0)
    head = f.process(x[:, :1000])
    f.set(cutoff=3000.0)
    tail = f.process(x[:, 1000:])
    # The sections keep their histories: as a cutoff pin jumping from -1 to +1 there.
    jump = np.where(np.arange(3000) < 1000, -1.0, 1.0)
    expected = bx.lowpass(x, RATE, cutoff_range=(1000.0, 3000.0), cutoff_mod=jump)
    assert same_bits(np.concatenate([head, tail], axis=-1), expected)


def test_an_order_change_starts_new_sections(noise):
    x = noise(1, 3000)[0]
    f = bx.Filter(RATE, cutoff=500.0)
    f.process(x[:1000])
    f.set(cutoff=3000.0, order=10)
    assert f.settings["cutoff"] == 3000.0 and f.settings["order"] == 10
    assert same_bits(f.process(x[1000:]), bx.lowpass(x[1000:], RATE, cutoff=3000.0, order=10))
    with pytest.warns(bx.ClampWarning, match=r"^cutoff: asked 9000000000, stored 20000"):
        f.set(cutoff=9e9)


def test_a_modulated_value_is_not_taken_for_the_setting(noise):
    f = bx.Filter(RATE, cutoff=1000.0)
    f.process(noise(1, 600)[0], cutoff_mod=np.full(600, 0.5))
    assert f.settings["cutoff"] == 1000.0
