"""The native part of the Python module, _rifcat, for `pip install .`: the
core's units as CMake builds them, from the one list of their sources, and
the version from CMakeLists.txt."""

import pathlib
import re

from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

ROOT = pathlib.Path(__file__).parent


def units(*names: str) -> list[str]:
    """The sources of the units `names`, as src/sources.list lists them."""
    lines = (ROOT / "src" / "sources.list").read_text().splitlines()
    return [source for unit, _, source in (line.partition(" ") for line in lines
                                           if line and not line.startswith("#"))
            if unit in names]


VERSION = re.search(r"project\(rifcat VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)

setup(
    version=VERSION,
    ext_modules=[Pybind11Extension(
        "rifcat._rifcat",
        ["python/rifcat_module.cpp",
         *units("core", "text", "calendar", "story", "records", "diff", "findings", "analysis", "cli", "writer",
               "redact")],
        include_dirs=["include", "src/core", "src/text", "src/calendar", "src/records"],
        define_macros=[("RIFCAT_LIBDEFLATE_ADLER32", "1"), ("RIFCAT_VERSION", f'"{VERSION}"')],
        libraries=["z", "deflate"],
        cxx_std=20,
    )],
    cmdclass={"build_ext": build_ext},
    # Apart from CMake's build/.
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
)
