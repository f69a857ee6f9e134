"""Filters every WAV file of a folder through Brimvale-XF on a Dask cluster of worker
processes, and writes each result under its own name into another folder.

    python3 filter_corpus.py IN_DIR OUT_DIR --workers 4 --set cutoff=1200 --set q=4

Each file is one task: a worker process reads it, filters it with brimvale_xf.lowpass
and writes it as a float WAV file of the input's sample type. The output equals, sample
for sample, what ``brimvale-xf apply --output-dir OUT_DIR IN_DIR/*.wav`` writes for float
inputs given the same settings in full (the package's defaults of q=1 and
cutoff-range=10:20000 included). Settings take the package's keyword names: cutoff, q,
order, gain_db, mix, feedback, and cutoff_range, q_range, gain_range as MIN:MAX. Needs
scipy (WAV files) and distributed (Debian: python3-scipy, python3-distributed).
"""

import argparse
import pathlib
import sys
import warnings

import brimvale_xf as bx


def parse_setting(text):
    """NAME=VALUE, VALUE a number or MIN:MAX; to the keyword lowpass takes."""
    name, _, value = text.partition("=")
    if not value:
        raise argparse.ArgumentTypeError(f"expected NAME=VALUE, not {text!r}")
    try:
        if ":" in value:
            low, high = value.split(":")
            return name, (float(low), float(high))
        return name, int(value) if name == "order" else float(value)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r}: not a number") from None


def filter_file(source, target, settings):
    """One task, run in a worker process: source filtered into target. settings (a plain
    dict, pickled to the worker) are the complete settings of a Filter."""
    from scipy.io import wavfile
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", wavfile.WavFileWarning)  # chunks scipy skips
        rate, frames = wavfile.read(source)
    if frames.dtype.kind != "f":
        raise ValueError(f"{source}: not a float WAV file ({frames.dtype})")
    # The cluster runs files side by side: one thread per file.
    filtered = bx.lowpass(frames, rate, axis=0, threads=1, **settings)
    # In the input's sample type, as the command-line host writes it.
    wavfile.write(target, rate, filtered.astype(frames.dtype))
    return str(target), frames.shape[0]


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("source", type=pathlib.Path, help="folder of WAV files")
    parser.add_argument("target", type=pathlib.Path, help="folder for the results")
    parser.add_argument("--workers", type=int, default=2, help="worker processes (2)")
    parser.add_argument("--set", dest="settings", type=parse_setting, action="append",
                        default=[], metavar="NAME=VALUE", help="a setting; once each")
    arguments = parser.parse_args(argv)
    # Checked (and clamped, with a ClampWarning) here, once: the workers get the settings
    # as the module stores them.
    settings = bx.Filter(48000, **dict(arguments.settings)).settings
    sources = sorted(arguments.source.glob("*.wav"))
    arguments.target.mkdir(parents=True, exist_ok=True)

    from distributed import Client, LocalCluster
    with LocalCluster(n_workers=arguments.workers, threads_per_worker=1, processes=True,
                      dashboard_address=None) as cluster, Client(cluster) as client:
        tasks = client.map(filter_file, [str(s) for s in sources],
                           [str(arguments.target / s.name) for s in sources],
                           settings=settings, pure=False)
        for written, frames in client.gather(tasks):
            print(f"{written}: {frames} frames")
    return 0


if __name__ == "__main__":
    sys.exit(main())
