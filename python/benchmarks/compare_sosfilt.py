"""Times brimvale_xf.lowpass beside scipy.signal.sosfilt on the same arrays, and the
package's own threads beside Python's.

Noise at 48 kHz; each figure is the median of --repeat runs, in million samples per second
(all channels counted). sosfilt runs scipy's Butterworth sections of the same order, which
lowpass matches at its default Q of 1; the modulated case has no sosfilt counterpart.
The thread table filters 8 channels of --thread-frames samples three ways: one thread,
the package's pool (threads=None), and eight ThreadPoolExecutor workers each filtering one
channel with threads=1.

    PYTHONPATH=build/native/python /usr/bin/python3 python/benchmarks/compare_sosfilt.py
"""

import argparse
import os
import statistics
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np
from scipy import signal

import brimvale_xf as bx

RATE = 48000


def seconds_of(run, repeat):
    run()  # once untimed: the first touch of fresh memory is not the filter's cost
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--thread-frames", type=int, default=10**7)
    options = parser.parse_args()
    frames = int(options.seconds * RATE)
    rng = np.random.default_rng(1)
    print(f"{options.seconds:g} s at {RATE} Hz, median of {options.repeat}, M samples/s; "
          f"load average {os.getloadavg()[0]:.1f} on {os.cpu_count()} cores")
    print(f"| case | `lowpass` | `sosfilt` | ratio |\n|---|---:|---:|---:|")
    for channels in (1, 8):
        for dtype in (np.float32, np.float64):
            for order in (4, 10):
                x = (rng.standard_normal((channels, frames)) * 0.1).astype(dtype)
                sos = signal.butter(order, 1000.0, fs=RATE, output="sos")
                ours = x.size / seconds_of(
                    lambda: bx.lowpass(x, RATE, cutoff=1000.0, order=order), options.repeat)
                theirs = x.size / seconds_of(lambda: signal.sosfilt(sos, x, axis=-1),
                                             options.repeat)
                name = (f"order {order}, {channels} channel{'s' * (channels > 1)}, "
                        f"{np.dtype(dtype).name}")
                print(f"| {name} | {ours / 1e6:.1f} M/s | {theirs / 1e6:.1f} M/s | "
                      f"{ours / theirs:.2f}× |")
    x = rng.standard_normal(frames) * 0.1
    sweep = np.sin(2 * np.pi * 0.5 * np.arange(frames) / RATE)
    for order in (4, 10):
        swept = x.size / seconds_of(
            lambda: bx.lowpass(x, RATE, order=order, q=4.0, cutoff_mod=sweep), options.repeat)
        print(f"| order {order}, cutoff modulated every sample | {swept / 1e6:.1f} M/s | | |")

    x = rng.standard_normal((8, options.thread_frames)) * 0.1
    repeat = max(1, options.repeat // 2)
    one = seconds_of(lambda: bx.lowpass(x, RATE, order=4, threads=1), repeat)
    pool = seconds_of(lambda: bx.lowpass(x, RATE, order=4), repeat)
    with ThreadPoolExecutor(8) as executor:
        python = seconds_of(lambda: list(executor.map(
            lambda row: bx.lowpass(row, RATE, order=4, threads=1), x)), repeat)
    print(f"\n8 channels × {options.thread_frames} samples, order 4, median of {repeat}")
    print("| threads | time | speed-up |\n|---|---:|---:|")
    for name, took in (("one (`threads=1`)", one), ("the package's pool (`threads=None`)", pool),
                       ("8 `ThreadPoolExecutor` workers, `threads=1` each", python)):
        print(f"| {name} | {took:.2f} s | {one / took:.2f}× |")


if __name__ == "__main__":
    main()
