"""Findings: what is wrong with a router, each with its evidence.

``RifFile.findings()`` gives a file's findings as ``rifcat.Finding`` named
tuples, sorted by severity, then id, then their first evidence; the rules
are the core's, the same as the viewer's. ``python3 -m rifcat.findings
PATH...`` prints a line per finding (``FILE: severity id: title``), or with
``--json`` a JSON object per line, for running over many files; folders are
walked as ``rifcat.index`` walks them, ``.rsc`` exports too. Its exit status is 1 when a file
could not be read; a closed pipe (``| head``) ends it quietly, as it ends
``rifcat``.
"""

from __future__ import annotations

import argparse
import json
import os
import signal
import sys
from typing import Callable, Iterator, Optional, Sequence

from . import RifFile
from . import open as open_rif
from .index import open_walked, rif_files

__all__ = ["main"]


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m rifcat.findings",
        description="Print what is wrong with the routers of support files, a line per finding.")
    parser.add_argument("files", nargs="+", metavar="PATH", help="files, or folders whose .rif files are read")
    parser.add_argument("--json", action="store_true", help="print a JSON object per finding")
    args = parser.parse_args(argv)
    try:
        return _print_findings(args.files, args.json)
    except BrokenPipeError:
        # The reader has gone: end as the broken-pipe signal ends rifcat.
        sys.stdout = None  # type: ignore[assignment]
        signal.signal(signal.SIGPIPE, signal.SIG_DFL)
        os.kill(os.getpid(), signal.SIGPIPE)
        return 141


def _print_findings(paths: Sequence[str], as_json: bool) -> int:
    status = 0
    # A file as it was named; a folder's files by their real paths, an
    # export kept as text read as the index reads it.
    def opened(path: str) -> RifFile:
        return open_rif(path)

    files: Iterator[tuple[str, Callable[[str], RifFile]]] = (
        found for given in paths
        for found in ([(p, open_walked) for p in rif_files([given])] if os.path.isdir(given)
                      else [(given, opened)]))
    for path, opener in files:
        try:
            with opener(path) as f:
                found = f.findings()
        except OSError as e:
            print(f"{path}: {e.strerror or e}", file=sys.stderr)
            status = 1
            continue
        for finding in found:
            if as_json:
                print(json.dumps({"file": path, **finding._asdict(),
                                  "evidence": [list(p) for p in finding.evidence]}, ensure_ascii=False))
            else:
                print(f"{path}: {finding.severity} {finding.id}: {finding.title}")
    return status


if __name__ == "__main__":
    sys.exit(main())
