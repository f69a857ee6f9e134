"""The README's cluster example: a folder of WAV files filtered on a Dask cluster of two
worker processes gives, sample for sample, what the command-line host writes for them."""

import os
import pathlib
import subprocess
import sys

import numpy as np

from conftest import read_wav, same_bits, write_wav

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "python" / "examples" / "filter_corpus.py"


def test_a_corpus_on_two_worker_processes_equals_the_command_lines_output(tmp_path, cli):
    corpus, ours, theirs = tmp_path / "corpus", tmp_path / "ours", tmp_path / "theirs"
    corpus.mkdir()
    rng = np.random.default_rng(5)
    # Files of other rates, channel counts and sample types, and one of silence and sound.
    write_wav(corpus / "stereo.wav", rng.standard_normal((2, 30000)) * 0.1)
    write_wav(corpus / "mono-44100.wav", rng.standard_normal(7001) * 0.2, rate=44100)
    gap = rng.standard_normal((3, 5000)) * 0.1
    gap[:, 1000:3000] = 0.0
    write_wav(corpus / "gap.wav", gap)
    from scipy.io import wavfile
    wavfile.write(corpus / "float32.wav", 96000,
                  (rng.standard_normal((4000, 2)) * 0.1).astype(np.float32))
    settings = ["cutoff=1500", "q=6", "order=6", "cutoff_range=200:9000", "q_range=1:8",
                "gain_db=-2", "mix=0.1", "feedback=0.2"]
    done = subprocess.run(
        [sys.executable, str(EXAMPLE), str(corpus), str(ours), "--workers", "2",
         *[a for s in settings for a in ("--set", s)]],
        capture_output=True, text=True, env=dict(os.environ), timeout=300)
    assert done.returncode == 0, done.stderr
    assert len(done.stdout.splitlines()) == 4

    names = sorted(p.name for p in corpus.iterdir())
    theirs.mkdir()
    as_command_line = [s.replace("gain_db", "gain").replace("_", "-") for s in settings]
    cli("apply", *[corpus / n for n in names], "--output-dir", theirs, "--quiet",
        *[a for s in as_command_line for a in ("--set", s)])
    for name in names:
        (mine, rate), (expected, expected_rate) = read_wav(ours / name), read_wav(theirs / name)
        assert rate == expected_rate and same_bits(mine, expected), name
        assert not np.all(mine == 0)
