"""Shared fixtures: the built command-line host, WAV files of doubles, test signals.

CTest runs this suite with PYTHONPATH on the build's package and BRIMVALE_XF_CLI,
BRIMVALE_XF_PLUGIN and BRIMVALE_BUILD_DIR naming the build's programs.
"""

import os
import subprocess
import warnings

import numpy as np
import pytest
from scipy.io import wavfile

RATE = 48000


def build_path(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.skip(f"{variable} is not set (run the suite through ctest)")
    return value


@pytest.fixture(scope="session")
def cli():
    """Runs `brimvale-xf ARGS...` and returns its standard output."""
    program = build_path("BRIMVALE_XF_CLI")

    def run(*args):
        done = subprocess.run([program, *map(str, args)], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return done.stdout

    return run


@pytest.fixture(scope="session")
def cli_reports():
    """Runs `brimvale-xf ARGS...` and returns its reports: standard error, one line each,
    without the program's name in front."""
    program = build_path("BRIMVALE_XF_CLI")

    def run(*args):
        done = subprocess.run([program, *map(str, args)], capture_output=True, text=True)
        assert done.returncode == 0, done.stderr
        return "".join(line.removeprefix("brimvale-xf: ")
                       for line in done.stderr.splitlines(keepends=True))

    return run


def write_wav(path, samples, rate=RATE):
    """samples: channels × frames (or 1-D), written as 64-bit float WAV."""
    samples = np.asarray(samples, dtype=np.float64)
    wavfile.write(path, rate, samples.T if samples.ndim == 2 else samples)


def read_wav(path):
    """The frames of a WAV file as channels × frames (1-D for mono), and its rate."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", wavfile.WavFileWarning)  # libsndfile's PEAK chunk
        rate, frames = wavfile.read(path)
    return (frames.T.copy() if frames.ndim == 2 else frames), rate


@pytest.fixture
def noise():
    """noise(channels, frames): reproducible noise at -20 dBFS, channels × frames."""
    def make(channels, frames, seed=7):
        return np.random.default_rng(seed).standard_normal((channels, frames)) * 0.1
    return make


def same_bits(a, b):
    """Equal to the bit: NaN payloads and the sign of zero included."""
    a, b = np.asarray(a), np.asarray(b)
    return a.shape == b.shape and a.dtype == b.dtype and np.array_equal(
        a.view(np.uint64), b.view(np.uint64))
