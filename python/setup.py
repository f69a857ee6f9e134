"""Builds the brimvale_xf extension and the module with the project's CMake build, and puts
them into the wheel: the extension and Brimvale-XF.so beside it in the package folder.

The checkout this file lies in is configured as a whole (the package needs the module and
the host kit); only the package's targets are built.
"""

import os
import pathlib
import re
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
ROOT = HERE.parent


def project_version():
    """The version the project's CMakeLists.txt declares."""
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"project\(\w+\s+VERSION\s+([0-9.]+)", text).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        package = pathlib.Path(self.get_ext_fullpath(ext.name)).resolve().parent.parent
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(min(8, os.cpu_count() or 1)))
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build),
                        f"-DPython_EXECUTABLE={sys.executable}", "-DBRIMVALE_BUILD_TESTS=OFF",
                        f"-DBRIMVALE_PYTHON_INSTALL_DIR={package}"], check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs, "--target",
                        "brimvale_xf_native", "Brimvale-XF"], check=True)
        subprocess.run(["cmake", "--install", str(build), "--component", "python"], check=True)


setup(
    version=project_version(),
    packages=["brimvale_xf"],
    ext_modules=[Extension("brimvale_xf._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
)
