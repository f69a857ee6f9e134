"""lowpass(..., out=) and Filter.process(..., out=): the result written into the caller's
array, bit for bit what a fresh result holds, in every layout and in place."""

import numpy as np
import pytest

import brimvale_xf as bx

RATE = 48000


def signal(shape, seed=3):
    return np.random.default_rng(seed).standard_normal(shape) * 0.2


def same_bits(a, b):
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


@pytest.mark.parametrize("shape, axis", [
    ((20, 3000), -1),     # rows, as the filter runs them
    ((3000, 20), 0),      # samples × channels: through a temporary
    ((2, 5, 1500), -1),
    ((1700,), -1),
])
def test_out_holds_the_fresh_result(shape, axis):
    x = signal(shape)
    x[..., 7] = np.nan if axis == -1 else x[..., 7]
    mod = np.sin(np.linspace(0, 20, x.shape[axis]))
    with pytest.warns(bx.NonFiniteWarning) if axis == -1 else _nothing():
        fresh = bx.lowpass(x, RATE, cutoff=900.0, axis=axis, cutoff_mod=mod)
    out = np.full(shape, -1.0)
    with pytest.warns(bx.NonFiniteWarning) if axis == -1 else _nothing():
        given = bx.lowpass(x, RATE, cutoff=900.0, axis=axis, cutoff_mod=mod, out=out)
    assert given is out
    assert same_bits(out, fresh)


def test_in_place_and_overlapping_inputs():
    x = signal((16, 4000))
    fresh = bx.lowpass(x, RATE, order=6)
    y = x.copy()
    assert bx.lowpass(y, RATE, order=6, out=y) is y
    assert same_bits(y, fresh)
    # x and out in one buffer, out 8 samples on: x must be read as it was, not as written.
    buffer = np.zeros(x.size + 8)
    buffer[:x.size] = x.reshape(-1)
    shifted = bx.lowpass(buffer[:x.size].reshape(x.shape), RATE, order=6,
                         out=buffer[8:].reshape(x.shape))
    assert same_bits(shifted, fresh)
    # A modulation array inside out, ahead of where out is written first.
    sweep = np.linspace(-1, 1, 4000)
    mod_fresh = bx.lowpass(x, RATE, cutoff_mod=sweep)
    out = np.zeros((16, 4000))
    out[3] = sweep
    assert same_bits(bx.lowpass(x, RATE, cutoff_mod=out[3], out=out), mod_fresh)


def test_filter_process_into_out_continues_the_signal():
    x = signal((4, 6000))
    whole = bx.lowpass(x, RATE, cutoff=700.0)
    f = bx.Filter(RATE, channels=4, cutoff=700.0)
    out = np.empty_like(x)
    for start in (0, 2500):
        stop = 6000 if start else 2500
        assert f.process(x[:, start:stop], out=out[:, start:stop]) is not None
    assert same_bits(out, whole)


@pytest.mark.parametrize("out, error", [
    (np.zeros((4, 100), dtype=np.float32), TypeError),
    ([[0.0] * 100] * 4, TypeError),
    (np.zeros((4, 99)), ValueError),
    (np.zeros((4, 100), order="F"), None),  # written through a temporary
])
def test_out_refused_when_it_cannot_hold_the_result(out, error):
    x = signal((4, 100))
    if error is None:
        assert bx.lowpass(x, RATE, out=out) is out
        return
    with pytest.raises(error):
        bx.lowpass(x, RATE, out=out)


def test_read_only_out_is_refused():
    out = np.zeros((4, 100))
    out.flags.writeable = False
    with pytest.raises(ValueError, match="read-only"):
        bx.lowpass(signal((4, 100)), RATE, out=out)


class _nothing:
    def __enter__(self):
        return self

    def __exit__(self, *exc):
        return False
