"""Control arrays sweep the module's ranges; channels on threads give the same samples."""

import multiprocessing
import os
import signal
import sys
import threading
import time

import numpy as np
import pytest

import brimvale_xf as bx
from conftest import RATE, same_bits

# (the modulated keyword, its range keyword and range, a constant control value, the
# setting that value must equal): -1 is the lower end, +1 the upper, beyond ±1 beyond.
SWEEPS = [
    ("cutoff_mod", "cutoff_range", (80.0, 8000.0), -1.0, {"cutoff": 80.0}),
    ("cutoff_mod", "cutoff_range", (80.0, 8000.0), 1.0, {"cutoff": 8000.0}),
    ("cutoff_mod", "cutoff_range", (1000.0, 2000.0), 0.0, {"cutoff": 1500.0}),
    ("cutoff_mod", "cutoff_range", (80.0, 8000.0), 3.0, {"cutoff_range": (80.0, 15920.0),
                                                          "cutoff": 15920.0}),
    ("q_mod", "q_range", (1.0, 9.0), 0.5, {"q": 7.0}),
    ("q_mod", "q_range", (1.0, 9.0), -1.0, {"q": 1.0}),
    ("gain_mod", "gain_range", (-12.0, 12.0), -1.0, {"gain_db": -12.0}),
]


@pytest.mark.parametrize("mod,range_name,span,value,setting", SWEEPS)
def test_a_constant_control_array_equals_the_setting_it_sweeps_to(
        noise, mod, range_name, span, value, setting):
    x = noise(1, 3000)[0]
    modulated = bx.lowpass(x, RATE, **{range_name: span, mod: np.full(x.size, value)})
    assert same_bits(modulated, bx.lowpass(x, RATE, **{range_name: span, **setting}))


def test_gain_modulation_moves_linearly_in_amplitude(noise):
    x = noise(1, 2000)[0]
    plain = bx.lowpass(x, RATE, gain_db=0.0)
    ramp = np.linspace(-1.0, 1.0, x.size)
    g_min, g_max = 10 ** (-12 / 20), 10 ** (12 / 20)
    expected = plain * ((ramp + 1.0) * (g_max - g_min) * 0.5 + g_min)
    assert np.allclose(bx.lowpass(x, RATE, gain_mod=ramp), expected, rtol=1e-12, atol=0)


def test_channels_are_independent_and_thread_count_changes_nothing(noise):
    x = noise(7, 6000)
    mod = np.sin(np.arange(6000) * 0.01)
    settings = dict(cutoff_mod=mod, q=4.0, feedback=0.2)
    one = bx.lowpass(x, RATE, threads=1, **settings)
    for threads in (2, 3, 7, None):
        assert same_bits(bx.lowpass(x, RATE, threads=threads, **settings), one)
    for c in range(7):
        assert same_bits(bx.lowpass(x[c], RATE, **settings), one[c])


def test_a_forked_child_runs_channels_on_threads_of_its_own(noise):
    """A child of fork() has none of the parent's worker threads: its calls must not wait
    for them."""
    x = noise(4, 100_000)
    expected = bx.lowpass(x, RATE, q=3.0)  # the parent's pool is started
    with multiprocessing.get_context("fork").Pool(1) as pool:
        filtered = pool.apply_async(bx.lowpass, (x, RATE), {"q": 3.0}).get(timeout=30)
    assert same_bits(filtered, expected)


def test_the_gil_is_released_while_channels_run(noise):
    """A Python thread counts on while lowpass() runs; holding the GIL would stop it for all
    but one switch interval of the call."""
    x = noise(3, 1 << 20)
    mod = np.linspace(-1, 1, x.shape[1])  # a new design every sample: a slow call
    counter, stop = [0], threading.Event()

    def count():
        while not stop.is_set():
            counter[0] += 1

    ticker = threading.Thread(target=count)
    ticker.start()
    try:
        time.sleep(0.1)
        free_start, start = counter[0], time.perf_counter()
        time.sleep(0.1)
        rate = (counter[0] - free_start) / (time.perf_counter() - start)
        before, start = counter[0], time.perf_counter()
        bx.lowpass(x, RATE, cutoff_mod=mod, order=10, threads=1)
        elapsed, ticks = time.perf_counter() - start, counter[0] - before
    finally:
        stop.set()
        ticker.join()
    assert elapsed > 10 * sys.getswitchinterval()
    assert ticks > 0.25 * rate * elapsed


def test_calls_sharing_one_filter_take_turns_whole(noise):
    """Each call holds the filter from its first chunk to its last: the outputs are those of
    the two calls one after the other, in one order or the other. (Whether two calls overlap
    is up to the scheduler, so the race is run a few times.)"""
    x, y = noise(2, 1_000_000, seed=1), noise(2, 1_000_000, seed=2)
    settings = dict(cutoff=900.0, q=3.0, feedback=0.4)

    def sequential(first, second):
        f = bx.Filter(RATE, channels=2, **settings)
        return f.process(first), f.process(second)

    x_first, y_second = sequential(x, y)
    y_first, x_second = sequential(y, x)
    for _ in range(3):
        shared = bx.Filter(RATE, channels=2, **settings)
        results, both = {}, threading.Barrier(2)

        def run(key, samples):
            both.wait()
            results[key] = shared.process(samples)

        threads = [threading.Thread(target=run, args=item) for item in (("x", x), ("y", y))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert ((same_bits(results["x"], x_first) and same_bits(results["y"], y_second)) or
                (same_bits(results["y"], y_first) and same_bits(results["x"], x_second)))


class Interrupted(Exception):
    pass


@pytest.mark.parametrize("channels", [1, 4], ids=["on the calling thread", "on the pool"])
def test_a_signal_interrupts_a_long_call(noise, channels):
    x = noise(channels, (1 << 23) // channels)
    mod = np.linspace(-1, 1, x.shape[1])  # a new design every sample: a slow call
    start = time.perf_counter()
    bx.lowpass(x, RATE, cutoff_mod=mod, order=10)
    whole = time.perf_counter() - start

    def interrupt(signum, frame):
        raise Interrupted

    previous = signal.signal(signal.SIGUSR1, interrupt)
    timer = threading.Timer(whole / 10, os.kill, (os.getpid(), signal.SIGUSR1))
    try:
        start = time.perf_counter()
        timer.start()
        with pytest.raises(Interrupted):
            bx.lowpass(x, RATE, cutoff_mod=mod, order=10)
        assert time.perf_counter() - start < whole / 2
    finally:
        timer.cancel()
        signal.signal(signal.SIGUSR1, previous)
