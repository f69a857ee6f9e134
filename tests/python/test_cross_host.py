"""One file through every host: `brimvale-xf apply`, `brimvale_xf.lowpass` and the mono and
stereo plugins (through lilv's own command-line host) give the same samples, filter tails
through digital silence and non-finite input samples included."""

import os
import shutil
import subprocess

import numpy as np
import pytest
from scipy.io import wavfile

import brimvale_xf as bx
from conftest import RATE, build_path, read_wav, same_bits

SETTINGS = {"cutoff": 700, "q": 4.5, "order": 6, "mix": 0.25, "gain": -3}
PYTHON_NAMES = {"gain": "gain_db"}
PLUGINS = {1: "urn:brimvale:xf:filter", 2: "urn:brimvale:xf:filter-stereo"}
# Below this (about -600 dBFS) a host may give 0 for a dying tail.
THRESHOLD = 1e-30


def bursts_and_silence(channels):
    """Noise bursts with stretches of digital silence between them, as floats."""
    x = np.random.default_rng(channels).standard_normal((channels, 3 * RATE)) * 0.2
    for start in (6000, 50000, 100000):
        x[:, start:start + 12000] = 0.0
    # Samples no filter can carry on from, which every host takes as 0.
    x[0, 30000] = np.nan
    x[-1, 80000] = -np.inf
    return x.astype(np.float32)


def audible(x):
    x = np.array(x, dtype=np.float32)
    x[np.abs(x) < THRESHOLD] = 0.0
    return x


@pytest.mark.parametrize("channels", [1, 2])
def test_every_host_gives_the_same_samples(tmp_path, channels):
    x = bursts_and_silence(channels)
    source = tmp_path / "in.wav"
    wavfile.write(source, RATE, x.T if channels > 1 else x[0])

    cli = build_path("BRIMVALE_XF_CLI")
    sets = [a for name, value in SETTINGS.items() for a in ("--set", f"{name}={value}")]
    subprocess.run([cli, "apply", source, tmp_path / "cli.wav", "--out-type", "double",
                    "--quiet", *sets], check=True)
    from_cli, _ = read_wav(tmp_path / "cli.wav")
    from_cli = from_cli.reshape(channels, -1)

    keywords = {PYTHON_NAMES.get(name, name): value for name, value in SETTINGS.items()}
    with pytest.warns(bx.NonFiniteWarning):
        from_python = bx.lowpass(x.astype(np.float64), RATE, **keywords)
    assert same_bits(from_cli, from_python.reshape(channels, -1))

    lv2apply = shutil.which("lv2apply")
    assert lv2apply, "lv2apply (lilv-utils) is needed"
    bundles = os.path.join(build_path("BRIMVALE_BUILD_DIR"), "lv2-bundles")
    controls = [a for name, value in SETTINGS.items() for a in ("-c", name, str(value))]
    subprocess.run([lv2apply, "-i", source, "-o", tmp_path / "lv2.wav", *controls,
                    PLUGINS[channels]], check=True, stdout=subprocess.DEVNULL,
                   env={**os.environ, "LV2_PATH": bundles})
    from_plugin, _ = read_wav(tmp_path / "lv2.wav")
    from_plugin = from_plugin.reshape(channels, -1)
    assert from_plugin.dtype == np.float32
    ours = audible(from_cli)
    # The case is one: the tails ring into the silent stretches.
    assert np.abs(ours[:, 6000 + 500]).max() > 1e-6
    assert same_bits(ours.astype(np.float64), audible(from_plugin).astype(np.float64))
