"""Every bad input raises the documented exception, and nothing crashes."""

import os
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import brimvale_xf as bx
from brimvale_xf import _native
from conftest import RATE

GOOD = np.zeros((2, 1000)) + 0.01

# (what, the call's arguments as lowpass(*args, **kwargs), the exception)
LOWPASS_CASES = [
    ("int samples", (np.ones(100, dtype=np.int16), RATE), {}, TypeError),
    ("complex samples", (np.ones(100, dtype=complex), RATE), {}, TypeError),
    ("float16 samples", (np.ones(100, dtype=np.float16), RATE), {}, TypeError),
    ("object samples", (["a", "b"], RATE), {}, TypeError),
    ("3-D samples", (np.zeros((2, 2, 100)), RATE), {}, ValueError),
    ("scalar samples", (np.float64(1.0), RATE), {}, ValueError),
    ("samples × channels without axis", (np.zeros((1000, 2)), RATE), {}, ValueError),
    ("axis out of range", (GOOD, RATE), {"axis": 2}, ValueError),
    ("more than 4096 channels", (np.zeros((4097, 1)), RATE), {"axis": -1}, ValueError),
    ("short modulation", (GOOD, RATE), {"cutoff_mod": np.zeros(999)}, ValueError),
    ("2-D modulation", (GOOD, RATE), {"q_mod": np.zeros((2, 1000))}, ValueError),
    ("int modulation", (GOOD, RATE), {"gain_mod": np.zeros(1000, dtype=int)}, TypeError),
    ("NaN cutoff", (GOOD, RATE), {"cutoff": float("nan")}, ValueError),
    ("infinite q", (GOOD, RATE), {"q": float("inf")}, ValueError),
    ("NaN in a range", (GOOD, RATE), {"gain_range": (float("nan"), 6.0)}, ValueError),
    ("range of three", (GOOD, RATE), {"cutoff_range": (1, 2, 3)}, ValueError),
    ("range as a number", (GOOD, RATE), {"q_range": 3.0}, ValueError),
    ("text cutoff", (GOOD, RATE), {"cutoff": "1000"}, TypeError),
    ("fractional order", (GOOD, RATE), {"order": 4.5}, TypeError),
    ("order beyond 32 bits", (GOOD, RATE), {"order": 2**40}, ValueError),
    ("zero block", (GOOD, RATE), {"block": 0}, ValueError),
    ("huge block", (GOOD, RATE), {"block": 1 << 17}, ValueError),
    ("zero threads", (GOOD, RATE), {"threads": 0}, ValueError),
    ("zero rate", (GOOD, 0), {}, ValueError),
    ("negative rate", (GOOD, -48000), {}, ValueError),
    ("fractional rate", (GOOD, 44100.5), {}, ValueError),
    ("NaN rate", (GOOD, float("nan")), {}, ValueError),
    ("text rate", (GOOD, "48000"), {}, TypeError),
]


@pytest.mark.parametrize("args,kwargs,error", [c[1:] for c in LOWPASS_CASES],
                         ids=[c[0] for c in LOWPASS_CASES])
def test_lowpass_refuses_bad_input(args, kwargs, error):
    with pytest.raises(error):
        bx.lowpass(*args, **kwargs)


def test_filter_refuses_bad_input():
    f = bx.Filter(RATE, channels=2)
    for bad in (np.zeros(100), np.zeros((3, 100)), np.zeros((100, 2))):
        with pytest.raises(ValueError, match="channel"):
            f.process(bad)
    with pytest.raises(ValueError):
        f.process(GOOD, cutoff_mod=np.zeros(10))
    with pytest.raises(ValueError):
        f.set(mix=float("nan"))
    with pytest.raises(TypeError):
        f.set(colour="red")
    with pytest.raises(ValueError):
        bx.Filter(RATE, channels=0)
    with pytest.raises(ValueError):
        bx.response(RATE, length=10)
    # Nothing was changed by the refused calls.
    assert f.settings == bx.Filter(RATE, channels=2).settings


def test_the_native_layer_checks_for_itself():
    engine = _native.Engine(RATE, 2, 64, {})
    with pytest.raises(ValueError):
        engine.process(np.zeros((3, 10)), None, None, None, 1)
    with pytest.raises(ValueError):
        engine.process(GOOD, np.zeros(5), None, None, 1)
    with pytest.raises(ValueError, match="finite"):
        engine.apply({"cutoff": float("nan")})
    with pytest.raises(ValueError, match="finite"):
        _native.Engine(RATE, 1, 64, {"q_range": (1.0, float("inf"))})
    with pytest.raises(TypeError):
        _native.Engine(RATE, 1, 64, {"cutof": 1000.0})
    with pytest.raises(ValueError):
        _native.Engine(0, 1, 64, {})


def test_empty_signals_give_empty_results():
    assert bx.lowpass(np.zeros(0), RATE).shape == (0,)
    assert bx.lowpass(np.zeros((0, 2)), RATE, axis=0).shape == (0, 2)
    assert bx.Filter(RATE, channels=3).process(np.zeros((3, 0))).shape == (3, 0)


@pytest.mark.parametrize("plugin", [
    "/nonexistent/Brimvale-XF.so",   # no such file
    __file__,                          # not a shared library
    "libm.so.6",                       # a library without the entry points
])
def test_a_module_that_fails_to_load_raises_module_load_error(plugin):
    script = textwrap.dedent("""
        import numpy as np, brimvale_xf as bx
        try:
            bx.lowpass(np.zeros(10), 48000)
        except bx.ModuleLoadError as error:
            assert isinstance(error, OSError)
            print("refused:", error)
    """)
    env = dict(os.environ, BRIMVALE_XF_PLUGIN=plugin)
    done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("refused:") and plugin.split("/")[-1] in done.stdout
