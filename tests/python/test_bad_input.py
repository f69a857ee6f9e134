"""Every bad input raises the documented exception, and nothing crashes."""

import decimal
import fractions
import os
import subprocess
import sys
import textwrap
import warnings

import numpy as np
import pytest

import brimvale_xf as bx
from brimvale_xf import _native
from conftest import RATE

GOOD = np.zeros((2, 1000)) + 0.01

# (what, the call's arguments as lowpass(*args, **kwargs), the exception)
HUGE = 10**400  # an int no double holds: float() of it overflows

LOWPASS_CASES = [
    ("complex samples", (np.ones(100, dtype=complex), RATE), {}, TypeError),
    ("float128 samples", (np.ones(100, dtype=np.longdouble), RATE), {}, TypeError),
    ("bool samples", (np.ones(100, dtype=bool), RATE), {}, TypeError),
    ("object samples", (["a", "b"], RATE), {}, TypeError),
    ("masked samples", (np.ma.masked_less(GOOD - 0.02 * np.eye(2, 1000), 0), RATE), {},
     ValueError),
    ("scalar samples", (np.float64(1.0), RATE), {}, ValueError),
    ("axis out of range", (GOOD, RATE), {"axis": 2}, ValueError),
    ("axis None", (GOOD, RATE), {"axis": None}, TypeError),
    ("more than 4096 channels", (np.zeros((4097, 1)), RATE), {}, ValueError),
    ("more than 4096 channels in 3-D", (np.zeros((65, 64, 3)), RATE), {}, ValueError),
    ("short modulation", (GOOD, RATE), {"cutoff_mod": np.zeros(999)}, ValueError),
    ("2-D modulation", (GOOD, RATE), {"q_mod": np.zeros((2, 1000))}, ValueError),
    ("int modulation", (GOOD, RATE), {"gain_mod": np.zeros(1000, dtype=int)}, TypeError),
    ("masked modulation", (GOOD, RATE), {"gain_mod": np.ma.masked_all(1000)}, ValueError),
    ("NaN cutoff", (GOOD, RATE), {"cutoff": float("nan")}, ValueError),
    ("infinite q", (GOOD, RATE), {"q": float("inf")}, ValueError),
    ("NaN in a range", (GOOD, RATE), {"gain_range": (float("nan"), 6.0)}, ValueError),
    ("range of three", (GOOD, RATE), {"cutoff_range": (1, 2, 3)}, ValueError),
    ("range as a number", (GOOD, RATE), {"q_range": 3.0}, ValueError),
    ("text cutoff", (GOOD, RATE), {"cutoff": "1000"}, TypeError),
    ("complex q", (GOOD, RATE), {"q": 1j}, TypeError),
    ("fractional order", (GOOD, RATE), {"order": 4.5}, TypeError),
    ("order beyond 32 bits", (GOOD, RATE), {"order": 2**40}, ValueError),
    ("zero block", (GOOD, RATE), {"block": 0}, ValueError),
    ("huge block", (GOOD, RATE), {"block": 1 << 17}, ValueError),
    ("zero threads", (GOOD, RATE), {"threads": 0}, ValueError),
    ("zero rate", (GOOD, 0), {}, ValueError),
    ("negative rate", (GOOD, -48000), {}, ValueError),
    ("fractional rate", (GOOD, 44100.5), {}, ValueError),
    ("NaN rate", (GOOD, float("nan")), {}, ValueError),
    ("rate beyond 32 bits", (GOOD, 2.0**31), {}, ValueError),
    ("text rate", (GOOD, "48000"), {}, TypeError),
    ("no rate", (GOOD,), {}, TypeError),
    ("the rate twice", (GOOD, RATE), {"sample_rate": RATE}, TypeError),
    ("unknown start", (GOOD, RATE), {"start": "zi"}, ValueError),
    # Numbers too large for a double: ValueError, never OverflowError.
    *[(f"huge {name}", (GOOD, RATE), {name: HUGE}, ValueError)
      for name in ("cutoff", "q", "gain_db", "mix", "feedback", "order", "block", "threads")],
    ("huge range end", (GOOD, RATE), {"q_range": (1, HUGE)}, ValueError),
    ("huge rate", (GOOD, HUGE), {}, ValueError),
    ("huge axis", (GOOD, RATE), {"axis": HUGE}, ValueError),
]


@pytest.mark.parametrize("args,kwargs,error", [c[1:] for c in LOWPASS_CASES],
                         ids=[c[0] for c in LOWPASS_CASES])
def test_lowpass_refuses_bad_input(args, kwargs, error):
    with pytest.raises(error):
        bx.lowpass(*args, **kwargs)


# Calls of the other functions: (what, the function, args, kwargs, the exception)
OTHER_CASES = [
    ("response: fractional count", bx.response, (RATE, 512.0), {}, TypeError),
    ("response: 2-D frequencies", bx.response, (RATE, np.ones((2, 2))), {}, TypeError),
    ("response: NaN frequency", bx.response, (RATE, [100.0, float("nan")]), {}, ValueError),
    ("response: zero count", bx.response, (RATE, 0), {}, ValueError),
    ("response: short impulse", bx.response, (RATE,), {"length": 10}, ValueError),
    ("response: huge cutoff", bx.response, (RATE,), {"cutoff": HUGE}, ValueError),
    ("sos: mix", bx.sos, (RATE,), {"mix": 0.5}, TypeError),
    ("sos: huge gain", bx.sos, (RATE,), {"gain_db": HUGE}, ValueError),
    ("sos: no rate", bx.sos, (), {}, TypeError),
    ("filtfilt: unknown padtype", bx.filtfilt, (GOOD, RATE), {"padtype": "zero"}, ValueError),
    ("filtfilt: too short for padlen", bx.filtfilt, (GOOD[:, :27], RATE), {"order": 8},
     ValueError),
    ("filtfilt: negative padlen", bx.filtfilt, (GOOD, RATE), {"padlen": -1}, ValueError),
    ("filtfilt: modulation", bx.filtfilt, (GOOD, RATE), {"cutoff_mod": np.zeros(1000)},
     TypeError),
]


@pytest.mark.parametrize("function,args,kwargs,error", [c[1:] for c in OTHER_CASES],
                         ids=[c[0] for c in OTHER_CASES])
def test_other_functions_refuse_bad_input(function, args, kwargs, error):
    with pytest.raises(error):
        function(*args, **kwargs)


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
    for value in (np.ones(3), float("nan"), "1"):
        with pytest.raises((TypeError, ValueError)):
            f.settle(value)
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
    assert bx.lowpass(np.zeros((0, 2)), RATE, start="steady").shape == (0, 2)  # no channels
    assert bx.filtfilt(np.zeros((0, 50)), RATE).shape == (0, 50)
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


# Values no setting or argument takes, or takes only after a check: each call must give a
# result, TypeError or ValueError, and no other exception or warning outside the package's.
HOSTILE = [HUGE, -HUGE, fractions.Fraction(HUGE, 3), decimal.Decimal("1.5"),
           np.longdouble("1e400"), float("nan"), float("-inf"), -0.0, 1e308, 1j, "1", b"1",
           [], [1.0, 2.0], (1.0, HUGE), {"a": 1}, object(), True, np.array([1.0, 2.0]),
           np.float32(3.0), np.int64(-1), 2**63]
SETTING_NAMES = ["cutoff", "q", "order", "gain_db", "mix", "feedback", "cutoff_range",
                 "q_range", "gain_range"]
SMALL = np.zeros((2, 64)) + 0.01
CALLS = {
    "lowpass": lambda **kw: bx.lowpass(SMALL, RATE, **kw),
    "filtfilt": lambda **kw: bx.filtfilt(SMALL, RATE, **kw),
    "Filter": lambda **kw: bx.Filter(RATE, channels=2, **kw).process(SMALL),
    "Filter.set": lambda **kw: bx.Filter(RATE, channels=2).set(**kw),
    "response": lambda **kw: bx.response(RATE, 8, length=64, **kw),
    "sos": lambda **kw: bx.sos(RATE, **{k: v for k, v in kw.items()
                                         if k not in ("mix", "feedback")}),
}
# Every other argument, by the call that takes it.
ARGUMENTS = {
    "lowpass": ["fs", "block", "axis", "threads", "start", "cutoff_mod", "x"],
    "filtfilt": ["fs", "padtype", "padlen", "axis"],
    "response": ["fs", "worN", "length"],
    "sos": ["fs"],
}


def only_documented_failures(call, **kwargs):
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            warnings.simplefilter("ignore", bx.FilterWarning)
            call(**kwargs)
    except (TypeError, ValueError):
        pass


@pytest.mark.parametrize("call", CALLS, ids=list(CALLS))
def test_hostile_values_raise_only_type_and_value_errors(call):
    for value in HOSTILE:
        for name in SETTING_NAMES:
            only_documented_failures(CALLS[call], **{name: value})
    for value in HOSTILE:
        for name in ARGUMENTS.get(call, []):
            if name in ("fs", "x"):
                function = {"lowpass": bx.lowpass, "filtfilt": bx.filtfilt,
                            "response": bx.response, "sos": bx.sos}[call]
                args = {"x": SMALL, "fs": RATE, name: value}
                if call in ("response", "sos"):
                    args.pop("x")
                only_documented_failures(function, **args)
            else:
                only_documented_failures(CALLS[call], **{name: value})
