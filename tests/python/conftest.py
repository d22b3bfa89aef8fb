"""Fixtures of the module's tests: the native binary that the module must
agree with, and the case files, made once a session by the project's
encoder."""

import os
import pathlib
import subprocess

import pytest

BUILD = pathlib.Path(os.environ.get("RIFCAT_BUILD", "build"))
SOURCE = pathlib.Path(os.environ.get("RIFCAT_SOURCE", "."))
BINARY = pathlib.Path(os.environ.get("RIFCAT_BINARY", BUILD / "rifcat"))

# Under the sanitizers the interpreter runs with their runtime preloaded for
# the module's sake; the project's own programs have it linked in and must
# not load it twice, so only the interpreters that the tests start get it.
PRELOAD = os.environ.pop("LD_PRELOAD", None)
PYTHON_ENV = dict(os.environ, **({"LD_PRELOAD": PRELOAD} if PRELOAD else {}))
SANITIZED = PRELOAD is not None


@pytest.fixture(scope="session")
def binary() -> pathlib.Path:
    return BINARY


@pytest.fixture(scope="session")
def cases(tmp_path_factory) -> pathlib.Path:
    """The viewer's case files (make-web-cases), damaged ones included."""
    folder = tmp_path_factory.mktemp("cases")
    subprocess.run([BUILD / "make-web-cases", folder], check=True, stdout=subprocess.DEVNULL)
    return folder


@pytest.fixture(scope="session")
def bomb_maker(tmp_path_factory):
    """make-bomb: a file of one section of zeros, of the size asked."""
    folder = tmp_path_factory.mktemp("bombs")
    made = {}

    def make(size: str) -> pathlib.Path:
        if size not in made:
            path = folder / f"bomb-{size}.rif"
            subprocess.run([BUILD / "make-bomb", path, size], check=True, stdout=subprocess.DEVNULL)
            made[size] = path
        return made[size]

    return make


def case_files(folder: pathlib.Path) -> list[pathlib.Path]:
    return [SOURCE / "examples" / "demo.rif"] + [folder / n for n in (folder / "LIST").read_text().split()]
