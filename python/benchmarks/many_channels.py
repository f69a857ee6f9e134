"""Times brimvale_xf.lowpass on 64 channels of 10^5 samples with one thread beside
scipy.signal.sosfilt on the same array, and checks that the result is, to the bit, 64 calls
of one channel each.

Noise at 48 kHz, order 4, cutoff 1000 Hz at Q 1 (scipy's Butterworth sections of the same
order); medians of --repeat runs after one untimed run. Beside them, lowpass writing into
an array kept between calls (out=), a copy of the array (the memory every call reads and
the fresh output it writes, which a plain call cannot go below) and a copy into an array
kept between calls (the floor of out=).

    PYTHONPATH=build/native/python /usr/bin/python3 python/benchmarks/many_channels.py
"""

import argparse

import numpy as np
from scipy import signal

import brimvale_xf as bx
from compare_sosfilt import RATE, seconds_of

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--channels", type=int, default=64)
    parser.add_argument("--frames", type=int, default=100_000)
    parser.add_argument("--repeat", type=int, default=9)
    options = parser.parse_args()
    x = np.random.default_rng(1).standard_normal((options.channels, options.frames)) * 0.1
    sos = signal.butter(4, 1000.0, fs=RATE, output="sos")
    ours = seconds_of(lambda: bx.lowpass(x, RATE, cutoff=1000.0, order=4, threads=1),
                      options.repeat)
    kept = np.empty_like(x)
    into = seconds_of(lambda: bx.lowpass(x, RATE, cutoff=1000.0, order=4, threads=1, out=kept),
                      options.repeat)
    theirs = seconds_of(lambda: signal.sosfilt(sos, x, axis=-1), options.repeat)
    copy = seconds_of(x.copy, options.repeat)
    spare = np.empty_like(x)
    copy_into = seconds_of(lambda: np.copyto(spare, x), options.repeat)
    group = bx.lowpass(x, RATE, cutoff=1000.0, order=4, threads=1)
    mono = np.stack([bx.lowpass(row, RATE, cutoff=1000.0, order=4) for row in x])
    same = np.array_equal(group.view(np.uint64), mono.view(np.uint64)) and \
        np.array_equal(kept.view(np.uint64), mono.view(np.uint64))
    print(f"{options.channels} channels x {options.frames} samples, order 4, threads=1")
    for name, seconds in (("lowpass", ours), ("lowpass, out=", into), ("sosfilt", theirs),
                          ("copy of the array", copy), ("copy into a kept one", copy_into)):
        print(f"  {name:20} {seconds * 1e3:7.1f} ms  {x.size / seconds / 1e6:7.1f} M/s")
    print(f"  lowpass / sosfilt: {theirs / ours:.2f}x (out=: {theirs / into:.2f}x); equal to "
          f"{options.channels} mono calls to the bit: {same}")


if __name__ == "__main__":
    main()
