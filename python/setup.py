"""Builds the brimvale_xf extension and the module with the project's CMake build, and puts
them into the wheel: the extension and Brimvale-XF.so beside it in the package folder,
both built for release and stripped.

Built from a checkout, the checkout this folder lies in is configured as a whole (the
package needs the module and the host kit); only the package's targets are built. An
sdist carries the project's sources in its own folder ``project/`` and builds from those,
reaching nothing outside itself.
"""

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = pathlib.Path(__file__).resolve().parent
# The project's sources: an sdist's own copy, else the checkout around this folder.
BUNDLED = HERE / "project"
ROOT = BUNDLED if (BUNDLED / "CMakeLists.txt").is_file() else HERE.parent
# What of the project an sdist leaves out: the test suites (but for the plain reference,
# which the build configures), the fuzzer, CI, and build trees.
LEFT_OUT = re.compile(r"^(tests/(?!reference/)|fuzz/|\.ci/|\.git|build/|python/build/)")


def project_version():
    """The version the project's CMakeLists.txt declares."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\w+\s+VERSION\s+([0-9.]+)", text).group(1)


def project_files():
    """The project's files, relative to ROOT: those git tracks in a checkout, else all of
    the bundled copy."""
    if ROOT != BUNDLED:
        listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z"], check=True,
                                capture_output=True, text=True).stdout.split("\0")
        files = [name for name in listed if name]
    else:
        files = [str(path.relative_to(ROOT)) for path in ROOT.rglob("*") if path.is_file()]
    return [name for name in files if not LEFT_OUT.match(name) and (ROOT / name).is_file()]


def say(text):
    """A line on pip's log (pip -v shows it; without -v its progress spinner moves)."""
    print(f"brimvale-xf: {text}", file=sys.stderr, flush=True)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        package = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve().parent.parent
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(8, os.cpu_count() or 1)))
        say(f"configuring {ROOT} with CMake in {build}")
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        f"-DPython_EXECUTABLE={sys.executable}", "-DBRIMVALE_BUILD_TESTS=OFF",
                        f"-DBRIMVALE_PYTHON_INSTALL_DIR={package}"], check=True)
        say(f"building the module and the extension ({jobs} jobs; "
            "CMAKE_BUILD_PARALLEL_LEVEL sets them)")
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target",
                        "brimvale_xf_native", "Brimvale-XF"], check=True)
        say("installing them, stripped, into the package")
        subprocess.run(["cmake", "--install", str(build), "--component", "python", "--strip"],
                       check=True)


class ProjectSdist(sdist):
    """An sdist with the project's sources in project/, so that it builds from itself."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        names = project_files()
        say(f"bundling {len(names)} files of {ROOT} into project/")
        for name in names:
            target = pathlib.Path(base_dir, "project", name)
            target.parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(ROOT / name, target)


setup(
    version=project_version(),
    packages=["brimvale_xf"],
    package_data={"brimvale_xf": ["py.typed", "*.pyi"]},
    ext_modules=[Extension("brimvale_xf._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "sdist": ProjectSdist},
)
