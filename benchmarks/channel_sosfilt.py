#!/usr/bin/env python3
"""scipy.signal.sosfilt on the arrays the bank of channels is timed on (ChannelBankBenchmark:
blocks of 1024 frames of interleaved noise, order 4), for the comparison in README.md.

Prints channel samples a second, the median of several runs, for 1, 2, 8, 16 and 64 channels.
The sections' values do not change sosfilt's speed; a 4th-order low-pass at 440 Hz and 48 kHz
stands in for the bank's design. Run it pinned to the core the benchmark ran on:

    taskset -c 2 python3 benchmarks/channel_sosfilt.py [--frames 1024]
"""

import argparse
import statistics
import time

import numpy as np
from scipy import signal


def rate(sos, x, seconds):
    """Samples a second of sosfilt over x (frames by channels, one frame's channels
    contiguous), the median of runs of at least `seconds` each."""
    rates = []
    for _ in range(5):
        calls = 0
        start = time.perf_counter()
        while True:
            signal.sosfilt(sos, x, axis=0)
            calls += 1
            elapsed = time.perf_counter() - start
            if elapsed >= seconds:
                break
        rates.append(calls * x.size / elapsed)
    return statistics.median(rates)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--frames", type=int, default=1024)
    parser.add_argument("--seconds", type=float, default=0.2)
    args = parser.parse_args()
    sos = signal.butter(4, 440.0, fs=48000.0, output="sos")
    noise = np.random.default_rng(11)
    for channels in (1, 2, 8, 16, 64):
        x = noise.uniform(-0.5, 0.5, size=(args.frames, channels))
        print(f"sosfilt/channels:{channels} samples/s={rate(sos, x, args.seconds) / 1e6:.1f}M/s")


if __name__ == "__main__":
    main()
