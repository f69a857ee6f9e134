"""The package as pip builds and ships it: an sdist that builds from itself into a wheel
of stripped objects with its license, version and type information, that works in a
virtual environment; and annotations a type checker reads."""

import email
import os
import pathlib
import subprocess
import sys
import tarfile
import textwrap
import zipfile

import numpy as np
import pytest

import brimvale_xf as bx

PACKAGE_SOURCE = pathlib.Path(__file__).resolve().parents[2] / "python"


def run(*command, **options):
    done = subprocess.run([str(part) for part in command], capture_output=True, text=True,
                          **options)
    assert done.returncode == 0, done.stdout + done.stderr
    return done


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    """The wheel pip builds from the sdist, the sdist unpacked where no checkout is around."""
    work = tmp_path_factory.mktemp("sdist")
    run(sys.executable, "setup.py", "-q", "egg_info", "--egg-base", work, "sdist",
        "--dist-dir", work, cwd=PACKAGE_SOURCE)
    (archive,) = work.glob("brimvale-xf-*.tar.gz")
    with tarfile.open(archive) as sdist:
        sdist.extractall(work / "unpacked")
    (unpacked,) = (work / "unpacked").iterdir()
    # The project's sources, and nothing of the checkout's build trees or test suites.
    assert (unpacked / "project" / "CMakeLists.txt").is_file()
    assert not (unpacked / "project" / "build").exists()
    assert not (unpacked / "project" / "tests" / "python").exists()
    assert archive.stat().st_size < 5_000_000
    built = run(sys.executable, "-m", "pip", "wheel", "--no-build-isolation", "--no-deps",
                "--no-index", "-v", "--wheel-dir", work / "wheels", unpacked)
    # The build step tells what it is doing, and builds nothing but from the sdist.
    assert f"brimvale-xf: configuring {unpacked.resolve()}/project" in built.stdout + built.stderr
    (made,) = (work / "wheels").glob("*.whl")
    return made


def test_the_wheel_ships_stripped_objects_license_version_and_types(wheel, tmp_path):
    with zipfile.ZipFile(wheel) as archive:
        names = archive.namelist()
        metadata = email.message_from_bytes(
            archive.read(next(n for n in names if n.endswith(".dist-info/METADATA"))))
        archive.extractall(tmp_path)
    for name in ("brimvale_xf/py.typed", "brimvale_xf/_native.pyi", "brimvale_xf/_filter.pyi",
                 "brimvale_xf/_response.pyi", "brimvale_xf/__main__.py",
                 "brimvale_xf/Brimvale-XF.so"):
        assert name in names
    assert metadata["Version"] == bx.__version__
    assert metadata["Author"] == "The Brimvale-XF developers"
    assert "ISC License" in metadata["License"]
    assert any(n.endswith(".dist-info/LICENSE") for n in names)
    objects = [n for n in names if n.endswith(".so")]
    assert len(objects) == 2
    for name in objects:
        sections = run("readelf", "-S", "-W", tmp_path / name).stdout
        assert ".symtab" not in sections and ".debug_info" not in sections, name


def test_the_wheel_works_in_a_virtual_environment(wheel, tmp_path, noise):
    venv = tmp_path / "venv"
    run(sys.executable, "-m", "venv", "--system-site-packages", venv)
    run(venv / "bin" / "pip", "install", "--no-index", "--no-deps", wheel)
    x = noise(1, 2000)[0]
    np.save(tmp_path / "x.npy", x)
    script = textwrap.dedent("""
        import os, sys, numpy as np, brimvale_xf as bx
        assert bx.module_path().startswith(sys.prefix), bx.module_path()
        np.save(sys.argv[1], bx.lowpass(np.load(sys.argv[2]), 48000, q=2, order=6))
    """)
    env = {"PATH": "/usr/bin:/bin"}  # no PYTHONPATH, no BRIMVALE_XF_PLUGIN
    python = venv / "bin" / "python"
    run(python, "-c", script, tmp_path / "y.npy", tmp_path / "x.npy", env=env, cwd=tmp_path)
    assert np.array_equal(np.load(tmp_path / "y.npy"), bx.lowpass(x, 48000, q=2, order=6))
    shown = run(python, "-m", "brimvale_xf", "--version", env=env, cwd=tmp_path).stdout
    assert shown == f"brimvale_xf {bx.__version__}\n"


def test_a_type_checker_reads_the_annotations(tmp_path):
    (tmp_path / "good.py").write_text(textwrap.dedent("""
        import numpy as np
        import brimvale_xf as bx
        x = np.zeros(1000)
        y = bx.lowpass(x, fs=48000, cutoff=1000.0, order=4, start="steady")
        w, h = bx.response(48000, 512, cutoff=1000.0)
        f = bx.Filter(48000, channels=2, q=2.0)
        deviation: float = f.settle(0.5) + float(np.sum(bx.sos(48000)))
        print(bx.__version__, y.dtype, f.settings["q"], bx.filtfilt(x, 48000).shape)
    """))
    (tmp_path / "bad.py").write_text(textwrap.dedent("""
        import brimvale_xf as bx
        bx.lowpass([1.0], fs="48000")
        sections: str = bx.sos(48000)
        bx.Filter(48000).set(order=4.5, cutof=1000.0)
    """))
    mypy = [sys.executable, "-m", "mypy", "--strict", "--no-incremental",
            "--cache-dir", tmp_path / "cache"]
    run(*mypy, tmp_path / "good.py", cwd=tmp_path)
    done = subprocess.run([str(part) for part in [*mypy, tmp_path / "bad.py"]], cwd=tmp_path,
                          capture_output=True, text=True)
    assert "bad.py:3: error: Argument \"fs\"" in done.stdout
    assert "bad.py:4: error: Incompatible types in assignment" in done.stdout
    # The setting keywords, which the stubs write out, with their types.
    assert "bad.py:5: error: Argument \"order\"" in done.stdout
    assert "bad.py:5: error: Unexpected keyword argument \"cutof\"" in done.stdout
    assert "Found 4 errors" in done.stdout, done.stdout


def test_python_m_brimvale_xf_tells_the_version_and_the_module(cli):
    shown = run(sys.executable, "-m", "brimvale_xf").stdout
    assert shown == f"brimvale_xf {bx.__version__}, module {bx.module_path()}\n"
    assert cli("--version") == f"brimvale-xf {bx.__version__}\n"
    assert run(sys.executable, "-m", "brimvale_xf", "--info").stdout == str(bx.info())
