"""Times brimvale_xf.lowpass beside scipy.signal.sosfilt on the same arrays.

Noise at 48 kHz; each figure is the median of --repeat runs, in million samples per second
(all channels counted). sosfilt runs scipy's Butterworth sections of the same order, which
lowpass matches at Q 1; the modulated case has no sosfilt counterpart.

    PYTHONPATH=build/native/python /usr/bin/python3 python/benchmarks/compare_sosfilt.py
"""

import argparse
import statistics
import time

import numpy as np
from scipy import signal

import brimvale_xf as bx

RATE = 48000


def rate_of(run, samples, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return samples / statistics.median(times) / 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--repeat", type=int, default=7)
    options = parser.parse_args()
    frames = int(options.seconds * RATE)
    rng = np.random.default_rng(1)
    print(f"{options.seconds:g} s at {RATE} Hz, median of {options.repeat}, M samples/s")
    print(f"{'case':44} {'lowpass':>9} {'sosfilt':>9} {'ratio':>7}")
    for channels, order, threads in [(1, 2, 1), (1, 4, 1), (1, 10, 1), (2, 4, 1), (2, 4, None),
                                     (8, 4, 1), (8, 4, None)]:
        x = rng.standard_normal((channels, frames)) * 0.1
        sos = signal.butter(order, 1000.0, fs=RATE, output="sos")
        ours = rate_of(lambda: bx.lowpass(x, RATE, cutoff=1000.0, q=1.0, order=order,
                                          threads=threads), x.size, options.repeat)
        theirs = rate_of(lambda: signal.sosfilt(sos, x, axis=-1), x.size, options.repeat)
        name = (f"order {order}, {channels} channel{'s' * (channels > 1)}, "
                f"{'one thread' if threads == 1 else 'a thread per channel'}")
        print(f"{name:44} {ours:9.1f} {theirs:9.1f} {ours / theirs:6.2f}x")
    x = rng.standard_normal(frames) * 0.1
    sweep = np.sin(2 * np.pi * 0.5 * np.arange(frames) / RATE)
    for order in (4, 10):
        swept = rate_of(lambda: bx.lowpass(x, RATE, order=order, q=4.0, cutoff_mod=sweep),
                        x.size, options.repeat)
        print(f"{f'order {order}, cutoff modulated every sample':44} {swept:9.1f} {'-':>9}")


if __name__ == "__main__":
    main()
