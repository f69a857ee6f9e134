"""The setting keywords, written once (brimvale_xf/_keywords.py) and compiled into every
signature that takes them: each signature shows them as if written out, Python's own
errors name them, each reaches its own setting, warnings and tracebacks point where they
did, and the type stubs are what scripts/write_python_stubs.py writes."""

import inspect
import linecache
import pathlib
import pydoc
import runpy
import traceback
import warnings
from typing import Optional, Tuple

import numpy as np
import pytest

import brimvale_xf as bx
from conftest import RATE, same_bits

KEYWORDS = ("cutoff", "q", "order", "gain_db", "mix", "feedback",
            "cutoff_range", "q_range", "gain_range")
SOS_KEYWORDS = tuple(k for k in KEYWORDS if k not in ("mix", "feedback"))
POSITIONAL = inspect.Parameter.POSITIONAL_OR_KEYWORD
KEYWORD_ONLY = inspect.Parameter.KEYWORD_ONLY
SCRIPTS = pathlib.Path(__file__).resolve().parents[2] / "scripts"

# (callable, parameters before the keywords, the keywords, how they are taken, after them)
SIGNATURES = [
    (bx.lowpass, ("x", "fs"), KEYWORDS, POSITIONAL,
     ("cutoff_mod", "q_mod", "gain_mod", "block", "axis", "threads", "start", "sample_rate",
      "out")),
    (bx.filtfilt, ("x", "fs"), KEYWORDS, POSITIONAL,
     ("padtype", "padlen", "block", "axis", "threads", "sample_rate")),
    (bx.Filter, ("fs", "channels"), KEYWORDS, KEYWORD_ONLY,
     ("block", "axis", "threads", "sample_rate")),
    (bx.Filter.set, ("self",), KEYWORDS, KEYWORD_ONLY, ()),
    (bx.response, ("fs", "worN", "whole"), KEYWORDS, KEYWORD_ONLY, ("length", "sample_rate")),
    (bx.sos, ("fs",), SOS_KEYWORDS, POSITIONAL, ("sample_rate",)),
]
ANNOTATIONS = {"order": Optional[int], "cutoff_range": Optional[Tuple[float, float]],
               "q_range": Optional[Tuple[float, float]],
               "gain_range": Optional[Tuple[float, float]]}


@pytest.mark.parametrize("function,before,keywords,kind,after", SIGNATURES,
                         ids=lambda v: getattr(v, "__qualname__", None))
def test_every_signature_shows_the_keywords_in_their_place(function, before, keywords, kind,
                                                          after):
    parameters = inspect.signature(function).parameters
    assert tuple(parameters) == (*before, *keywords, *after)
    for name in keywords:
        p = parameters[name]
        assert (p.kind, p.default) == (kind, None), name
        assert p.annotation == ANNOTATIONS.get(name, Optional[float]), name
    shown = pydoc.render_doc(function, renderer=pydoc.plaintext)
    assert "cutoff: Optional[float] = None" in shown


@pytest.mark.parametrize("call,message", [
    (lambda: bx.lowpass(np.zeros(8), RATE, cutof=1000),
     "lowpass() got an unexpected keyword argument 'cutof'"),
    (lambda: bx.Filter(RATE).set(gain=3.0),
     "Filter.set() got an unexpected keyword argument 'gain'"),
    (lambda: bx.Filter(RATE, qq=2), "Filter.__init__() got an unexpected keyword argument 'qq'"),
    (lambda: bx.sos(RATE, mix=0.5), "sos() got an unexpected keyword argument 'mix'"),
    (lambda: bx.lowpass(np.zeros(8), RATE, 1000, cutoff=1000),
     "lowpass() got multiple values for argument 'cutoff'"),
    (lambda: bx.Filter(RATE).set(1000),
     "Filter.set() takes 1 positional argument but 2 were given"),
])
def test_a_wrong_keyword_gets_pythons_own_error(call, message):
    with pytest.raises(TypeError) as raised:
        call()
    assert str(raised.value) == message


def test_each_keyword_reaches_its_own_setting(noise):
    asked = dict(cutoff=1500.0, q=2.5, order=6, gain_db=-3.0, mix=0.25, feedback=0.125,
                 cutoff_range=(20.0, 9000.0), q_range=(1.0, 7.0), gain_range=(-9.0, 6.0))
    assert bx.Filter(RATE, **asked).settings == asked
    f = bx.Filter(RATE)
    f.set(**asked)
    assert f.settings == asked
    # By position as by name, in lowpass, filtfilt and sos.
    x = noise(1, 3000)[0]
    values = [asked[k] for k in KEYWORDS]
    assert same_bits(bx.lowpass(x, RATE, *values), bx.lowpass(x, RATE, **asked))
    assert same_bits(bx.lowpass(x, RATE, **asked), bx.Filter(RATE, **asked).process(x))
    assert not same_bits(bx.lowpass(x, RATE, *values[:3]), bx.lowpass(x, RATE, *values[:2]))
    assert same_bits(bx.filtfilt(x, RATE, *values), bx.filtfilt(x, RATE, **asked))
    sections = [asked[k] for k in SOS_KEYWORDS]
    assert same_bits(bx.sos(RATE, *sections), bx.sos(RATE, cutoff=1500.0, q=2.5, order=6,
                                                     gain_db=-3.0, q_range=(1.0, 7.0),
                                                     cutoff_range=(20.0, 9000.0),
                                                     gain_range=(-9.0, 6.0)))
    assert bx.sos(RATE, *sections).shape == (3, 6)


def test_warnings_and_tracebacks_point_where_they_belong():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        bx.lowpass(np.zeros(64), RATE, q=0)
        bx.Filter(RATE, q=0).set(order=7)
        bx.response(RATE, 16, q=0, length=64)
        bx.sos(RATE, q=0)
    assert len(caught) == 5
    assert {pathlib.Path(w.filename).name for w in caught} == {pathlib.Path(__file__).name}
    with pytest.raises(TypeError) as raised:
        bx.lowpass(np.zeros(8), RATE, cutoff="a")
    frames = traceback.extract_tb(raised.value.__traceback__)
    # Straight from the caller into lowpass's body, at its own source line.
    assert [f.name for f in frames[:3]] == [inspect.currentframe().f_code.co_name, "lowpass",
                                            "_prepare"]
    assert "_prepare(" in linecache.getline(frames[1].filename, frames[1].lineno)


def test_the_type_stubs_are_what_the_script_writes():
    # The script's functions, without running it as a program.
    stubs = runpy.run_path(str(SCRIPTS / "write_python_stubs.py"))["stubs"]()
    assert len(stubs) == 2
    for path, text in stubs.items():
        assert path.read_text() == text, (
            f"{path.name} is out of date: run scripts/write_python_stubs.py")
        assert "    cutoff: Optional[float] = ...," in text
