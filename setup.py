"""The build step of `pip install .` (see pyproject.toml): the extension and the library are
built and installed by the project's CMake, into the package folder of the wheel."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_version():
    match = re.search(r"project\(GeometryUtils VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    return match.group(1)


class CMakeBuild(build_ext):
    """Configures a Release build of the library and the extension alone (no tools, no tests) for
    the running interpreter, and copies the package that `cmake --install` lays out, the library
    next to the extension, where the wheel takes it from."""

    def build_extension(self, ext):
        temp = Path(self.build_temp).resolve()
        build, stage = temp / "cmake", temp / "stage"
        package = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        cmake = os.environ.get("CMAKE", "cmake")
        configure = [cmake, "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DGEOMETRYUTILS_BUILD_TESTS=OFF", "-DGEOMETRYUTILS_BUILD_TOOLS=OFF",
                     "-DGEOMETRYUTILS_BUILD_PYTHON=ON", "-DGEOMETRYUTILS_PYTHON_BUNDLE_LIBRARY=ON",
                     "-DGEOMETRYUTILS_PYTHON_INSTALL_DIR=.", f"-DPython3_EXECUTABLE={sys.executable}"]
        if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run([cmake, "--build", str(build), "--parallel", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", "2")],
                       check=True)
        shutil.rmtree(stage, ignore_errors=True)
        subprocess.run([cmake, "--install", str(build), "--prefix", str(stage)], check=True)
        shutil.copytree(stage / "geometryutils", package, dirs_exist_ok=True)


setup(version=project_version(), ext_modules=[Extension("geometryutils._core", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
