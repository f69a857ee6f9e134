"""scipy.signal's calling conventions: the rate as fs, time along an axis of an array of any
shape and kind, defaults that leave a Butterworth response alone, and warnings for what
would otherwise come out silently wrong."""

import copy
import pickle
import warnings

import numpy as np
import pytest

import brimvale_xf as bx
from conftest import RATE, same_bits


def test_the_rate_is_fs_by_position_or_keyword_and_may_be_a_whole_float(noise):
    x = noise(1, 2000)[0]
    expected = bx.lowpass(x, RATE, cutoff=900.0)
    for call in (lambda: bx.lowpass(x, fs=RATE, cutoff=900.0),
                 lambda: bx.lowpass(x, float(RATE), cutoff=900.0),
                 lambda: bx.lowpass(x, np.int64(RATE), cutoff=900.0),
                 lambda: bx.lowpass(x, sample_rate=RATE, cutoff=900.0)):
        assert same_bits(call(), expected)
    assert bx.Filter(fs=44100).fs == 44100


@pytest.mark.parametrize("shape,axis", [((3, 4, 700), -1), ((700, 3, 4), 0), ((3, 700, 4), 1),
                                        ((2, 1), -1), ((700,), 0)])
def test_time_runs_along_axis_and_every_other_axis_holds_channels(noise, shape, axis):
    x = noise(1, int(np.prod(shape)))[0].reshape(shape)
    settings = dict(cutoff=2000.0, q=3.0, order=6)
    out = bx.lowpass(x, RATE, axis=axis, **settings)
    assert out.shape == x.shape and out.dtype == np.float64 and out.flags.c_contiguous
    rows = np.moveaxis(x, axis, -1).reshape(-1, x.shape[axis])
    expected = np.stack([bx.lowpass(row, RATE, **settings) for row in rows])
    assert same_bits(np.moveaxis(out, axis, -1).reshape(rows.shape), expected)


@pytest.mark.parametrize("dtype", [np.int16, np.int32, np.uint8, np.float16, np.float32])
def test_integer_and_narrow_float_samples_are_filtered_as_their_values(dtype):
    x = (np.random.default_rng(2).standard_normal((2, 3000)) * 100).astype(dtype)
    out = bx.lowpass(x, RATE, cutoff=500.0)
    assert out.dtype == np.float64
    assert same_bits(out, bx.lowpass(x.astype(np.float64), RATE, cutoff=500.0))


def test_a_masked_array_with_nothing_masked_is_filtered(noise):
    x = noise(2, 1000)
    assert same_bits(bx.lowpass(np.ma.masked_array(x, mask=False), RATE), bx.lowpass(x, RATE))


def test_defaults_are_q_1_and_the_widest_cutoff_range():
    assert bx.Filter(RATE).settings["q"] == 1.0
    assert bx.Filter(RATE).settings["cutoff_range"] == (10.0, 20000.0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert bx.Filter(RATE, cutoff=12000.0).settings["cutoff"] == 12000.0
        # A range of its own lands as asked, even above the module's default maximum.
        assert bx.Filter(RATE, cutoff_range=(9000.0, 20000.0)).settings["cutoff_range"] == (
            9000.0, 20000.0)


def test_values_beyond_the_modules_limits_are_clamped_with_a_warning():
    for setting, stored in (({"q": 0.0}, {"q": 1.0}), ({"order": 7}, {"order": 8}),
                            ({"cutoff": -100.0}, {"cutoff": 10.0}),
                            ({"cutoff": 1e6}, {"cutoff": 20000.0})):
        with pytest.warns(bx.ClampWarning) as caught:
            settings = bx.Filter(RATE, **setting).settings
        assert len(caught) == 1 and issubclass(bx.ClampWarning, bx.FilterWarning)
        assert all(settings[name] == value for name, value in stored.items())


def test_a_cutoff_at_or_above_half_the_rate_warns_and_says_what_it_gives():
    x = np.ones(2000)
    with pytest.warns(bx.NyquistWarning, match="8000 Hz.*the output is silent"):
        out = bx.lowpass(x, 16000, cutoff=8000.0)
    assert np.all(out == 0.0)
    with pytest.warns(bx.NyquistWarning, match=r"dry part passes \(mix 1"):
        out = bx.lowpass(x, 16000, cutoff=9000.0, mix=1.0)
    assert np.allclose(out[-100:], 0.5)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        bx.lowpass(x, 16000, cutoff=7999.0)
    with pytest.raises(bx.NyquistWarning):  # as an error under -W error
        with warnings.catch_warnings():
            warnings.simplefilter("error", bx.FilterWarning)
            bx.lowpass(x, 16000, cutoff=8000.0)


def test_a_sweep_past_half_the_rate_warns_with_the_samples_it_silences():
    sweep = np.linspace(-1.0, 1.0, 4800)
    settings = dict(cutoff_range=(80.0, 16000.0), cutoff_mod=sweep)
    cutoffs = (sweep + 1.0) * (16000.0 - 80.0) * 0.5 + 80.0
    silenced = int(np.sum(cutoffs >= 8000.0))
    with pytest.warns(bx.NyquistWarning, match=f"at {silenced} of 4800 samples"):
        out = bx.lowpass(np.ones(4800), 16000, **settings)
    assert np.all(out[-silenced:] == 0.0) and np.all(out[:-silenced] != 0.0)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        bx.lowpass(np.ones(4800), 40000, **settings)


def test_non_finite_input_warns():
    x = np.full((2, 2000), 0.1)
    x[1, 700] = np.nan
    with pytest.warns(bx.NonFiniteWarning, match="1 NaN .* channel 1 at sample 700.* as 0"):
        out = bx.lowpass(x, RATE)
    zeroed = x.copy()
    zeroed[1, 700] = 0.0
    assert same_bits(out, bx.lowpass(zeroed, RATE))
    x[1, 700] = 1e308  # finite, though the sum of the samples is not
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        bx.lowpass(np.stack([x[1], x[1]]), RATE)


def test_a_filter_pickles_and_copies_as_its_settings(noise):
    settings = dict(cutoff=700.0, q=3.0, order=6, gain_db=-3.0, mix=0.2, feedback=0.3,
                    cutoff_range=(100.0, 9000.0), q_range=(1.0, 7.0), gain_range=(-20, 3))
    f = bx.Filter(RATE, channels=2, block=300, axis=0, **settings)
    x = noise(2, 2000).T
    expected = bx.Filter(RATE, channels=2, block=300, axis=0, **settings).process(x)
    for twin in (pickle.loads(pickle.dumps(f)), copy.copy(f), copy.deepcopy(f)):
        assert twin.settings == f.settings and twin.block == 300
        assert same_bits(twin.process(x), expected)
    f.process(x)
    with pytest.raises(TypeError, match="start from rest"):
        pickle.dumps(f)
    with pytest.raises(TypeError):
        copy.deepcopy(f)
    f.reset()
    assert same_bits(copy.copy(f).process(x), expected)


def test_settle_in_pieces_equals_a_steady_start(noise):
    x = noise(2, 5000) + 0.3
    f = bx.Filter(RATE, channels=2, cutoff=300.0, q=5.0, order=8)
    deviation = f.settle(x[:, 0])
    assert 0 <= deviation <= 1e-12
    pieces = [f.process(x[:, :1234]), f.process(x[:, 1234:])]
    assert same_bits(np.concatenate(pieces, axis=1),
                     bx.lowpass(x, RATE, cutoff=300.0, q=5.0, order=8, start="steady"))
    with pytest.raises(TypeError):  # settled: no longer at rest
        copy.copy(f)
