"""`cmake --install` gives a package that finds the module installed beside it."""

import os
import subprocess
import sys
import textwrap

import numpy as np

from conftest import build_path


def test_installed_package_loads_the_module_beside_it(tmp_path, noise):
    build = build_path("BRIMVALE_BUILD_DIR")
    site = build_path("BRIMVALE_PYTHON_INSTALL_DIR")
    stage = tmp_path / "stage"
    subprocess.run(["cmake", "--install", build, "--component", "python"], check=True,
                   capture_output=True, env=dict(os.environ, DESTDIR=str(stage)))
    installed = str(stage) + site
    assert "Brimvale-XF.so" in os.listdir(os.path.join(installed, "brimvale_xf"))

    x = noise(2, 3000)
    np.save(tmp_path / "x.npy", x)
    script = textwrap.dedent("""
        import sys, numpy as np, brimvale_xf as bx
        print(bx.module_path())
        np.save(sys.argv[1], bx.lowpass(np.load(sys.argv[2]), 48000, cutoff=900, q=3))
    """)
    env = {k: v for k, v in os.environ.items() if k != "BRIMVALE_XF_PLUGIN"}
    env["PYTHONPATH"] = installed
    done = subprocess.run(
        [sys.executable, "-c", script, str(tmp_path / "y.npy"), str(tmp_path / "x.npy")],
        env=env, cwd=tmp_path, capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.strip() == os.path.join(installed, "brimvale_xf", "Brimvale-XF.so")

    import brimvale_xf as bx
    assert np.array_equal(np.load(tmp_path / "y.npy"), bx.lowpass(x, 48000, cutoff=900, q=3))
