"""`pip install ./python` builds the same package through the project's CMake build."""

import pathlib
import subprocess
import sys
import textwrap

import numpy as np

import brimvale_xf as bx

PACKAGE_SOURCE = pathlib.Path(__file__).resolve().parents[2] / "python"


def test_pip_builds_a_wheel_that_works_in_a_virtual_environment(tmp_path, noise):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                   check=True)
    pip = subprocess.run(
        [str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--no-index",
         "--no-deps", str(PACKAGE_SOURCE)], capture_output=True, text=True)
    assert pip.returncode == 0, pip.stdout + pip.stderr

    x = noise(1, 2000)[0]
    np.save(tmp_path / "x.npy", x)
    script = textwrap.dedent("""
        import os, sys, numpy as np, brimvale_xf as bx
        assert bx.module_path().startswith(sys.prefix), bx.module_path()
        np.save(sys.argv[1], bx.lowpass(np.load(sys.argv[2]), 48000, q=2, order=6))
    """)
    env = {"PATH": "/usr/bin:/bin"}  # no PYTHONPATH, no BRIMVALE_XF_PLUGIN
    done = subprocess.run([str(venv / "bin" / "python"), "-c", script, str(tmp_path / "y.npy"),
                           str(tmp_path / "x.npy")], env=env, cwd=tmp_path,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert np.array_equal(np.load(tmp_path / "y.npy"), bx.lowpass(x, 48000, q=2, order=6))
