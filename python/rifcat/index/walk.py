"""The files an index takes from the paths it is given: each file given,
and every support file and export kept as text under each folder, by its
real path, once."""

from __future__ import annotations

import os
from typing import Iterable, Iterator

# The files a folder's walk takes: support files, and exports kept as text.
WALKED = (".rif", ".rsc")


def _real(path: str) -> str:
    """A file's real path, or the path itself for a link to nothing."""
    real = os.path.realpath(path)
    return real if os.path.exists(real) else path


def rif_files(paths: Iterable[str]) -> Iterator[str]:
    """The files to index: each path that is a file, and every ``.rif``
    file under each folder, as absolute paths, in a stable order. Folders
    are walked through symbolic links, each folder and each file once, by
    its real path."""
    seen: set[str] = set()
    folders: set[str] = set()
    for given in paths:
        path = os.path.abspath(given)
        if not os.path.isdir(path):
            if (real := _real(path)) not in seen:
                seen.add(real)
                yield real
            continue
        for folder, dirs, names in os.walk(path, followlinks=True):
            # A link back up the tree, or to a folder walked already, is
            # not walked again.
            if (real_folder := os.path.realpath(folder)) in folders:
                dirs[:] = []
                continue
            folders.add(real_folder)
            dirs.sort()
            for name in sorted(names):
                if not name.lower().endswith(WALKED):
                    continue
                # In a real folder, only a file that is a link needs its
                # real path found.
                real = os.path.join(real_folder, name)
                if os.path.islink(real):
                    real = _real(real)
                if real not in seen:
                    seen.add(real)
                    yield real
