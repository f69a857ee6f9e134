"""lowpass() against `brimvale-xf apply` on the same WAV file of doubles, to the bit."""

import warnings

import numpy as np
import pytest

import brimvale_xf as bx
from conftest import RATE, read_wav, same_bits, write_wav

# (keyword settings, the same as --set arguments)
SETTINGS = [
    ({}, []),
    ({"cutoff": 1200.0, "q": 4.0, "order": 8},
     ["cutoff=1200", "q=4", "order=8"]),
    ({"order": 10, "q": 5.0, "gain_db": -6.5, "mix": 0.3, "feedback": 0.45},
     ["order=10", "q=5", "gain=-6.5", "mix=0.3", "feedback=0.45"]),
    ({"cutoff_range": (200.0, 3000.0), "q_range": (1.0, 12.0), "gain_range": (-24.0, 6.0),
      "cutoff": 2500.0, "q": 9.0, "gain_db": 3.0, "order": 2},
     ["cutoff-range=200:3000", "q-range=1:12", "gain-range=-24:6", "cutoff=2500", "q=9",
      "gain=3", "order=2"]),
    # Ranges go first whatever the order asked in: 9000 lies inside the new range only.
    ({"cutoff": 9000.0, "cutoff_range": (80.0, 12000.0)}, ["cutoff=9000", "cutoff-range=80:12000"]),
]


# The package's defaults that differ from the module's, which the command-line host keeps.
PACKAGE_DEFAULTS = {"q": "q=1", "cutoff_range": "cutoff-range=10:20000"}


def with_defaults(settings, arguments=()):
    """--set arguments: the package's defaults for what settings leaves out, then arguments."""
    added = [value for name, value in PACKAGE_DEFAULTS.items() if name not in settings]
    return [a for argument in [*added, *arguments] for a in ("--set", argument)]


@pytest.mark.parametrize("settings,arguments", SETTINGS)
@pytest.mark.parametrize("block", [1, 37, 512, 4096])
def test_settings_and_blocks_give_the_command_line_hosts_output(
        tmp_path, cli, noise, settings, arguments, block):
    x = noise(2, 9000)
    x[:, 3000:3600] = 0.0  # silent blocks, which the module passes without filtering
    write_wav(tmp_path / "in.wav", x)
    cli("apply", tmp_path / "in.wav", tmp_path / "out.wav", "--block", block, "--quiet",
        *with_defaults(settings, arguments))
    expected, _ = read_wav(tmp_path / "out.wav")
    assert same_bits(bx.lowpass(x, RATE, block=block, **settings), expected)


def test_modulation_arrays_give_the_output_of_modulation_files(tmp_path, cli, noise):
    x = noise(2, 20000)
    t = np.arange(x.shape[1]) / RATE
    mods = {
        "cutoff_mod": np.sin(2 * np.pi * 3.0 * t),
        "q_mod": 1.2 * np.sign(np.sin(2 * np.pi * 7.0 * t)),  # beyond the range
        "gain_mod": np.linspace(-1.0, 1.0, x.shape[1]),
    }
    write_wav(tmp_path / "in.wav", x)
    arguments = []
    for name, values in mods.items():
        write_wav(tmp_path / f"{name}.wav", values)
        arguments += ["--" + name.replace("_", "-"), tmp_path / f"{name}.wav"]
    cli("apply", tmp_path / "in.wav", tmp_path / "out.wav", "--quiet", "--set", "q-range=1:9",
        *with_defaults({}), *arguments)
    expected, _ = read_wav(tmp_path / "out.wav")
    assert same_bits(bx.lowpass(x, RATE, q_range=(1, 9), **mods), expected)


def test_samples_by_channels_and_float32_give_the_same_output(tmp_path, cli, noise):
    x = noise(3, 5000).astype(np.float32)
    write_wav(tmp_path / "in.wav", x.astype(np.float64))
    cli("apply", tmp_path / "in.wav", tmp_path / "out.wav", "--quiet", "--set", "cutoff=900",
        *with_defaults({}))
    expected, _ = read_wav(tmp_path / "out.wav")
    assert same_bits(bx.lowpass(x.T, RATE, cutoff=900, axis=0), np.ascontiguousarray(expected.T))
    assert same_bits(bx.lowpass(x[1], RATE, cutoff=900), expected[1])


def test_clamps_are_reported_as_the_command_line_host_reports_them(tmp_path, cli_reports, noise):
    write_wav(tmp_path / "in.wav", noise(1, 600))
    printed = cli_reports("apply", tmp_path / "in.wav", tmp_path / "out.wav", "--quiet",
                  *with_defaults({"q": None}), "--set", "cutoff=30000", "--set", "q=0.5", "--set", "order=7",
                  "--set", "gain-range=-60:6", "--set", "mix=2")
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        bx.lowpass(noise(1, 600)[0], RATE, cutoff=30000, q=0.5, order=7, gain_range=(-60, 6),
                   mix=2)
    assert all(w.category is bx.ClampWarning for w in caught)
    assert all(w.filename == __file__ for w in caught)
    ours = [str(w.message).replace("gain_range", "gain-range") for w in caught]
    assert ours == printed.splitlines() and len(ours) == 5


def test_info_prints_what_the_command_line_host_prints(cli):
    assert str(bx.info()) == cli("info", "--plugin", bx.module_path())
