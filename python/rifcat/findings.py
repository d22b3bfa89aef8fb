"""Findings: what is wrong with a router, each with its evidence.

``RifFile.findings()`` gives a file's findings as ``rifcat.Finding`` named
tuples, sorted by severity, then id, then their first evidence; the rules
are the core's, the same as the viewer's. ``python3 -m rifcat.findings
FILE...`` prints a line per finding (``FILE: severity id: title``), or with
``--json`` a JSON object per line, for running over many files. Its exit
status is 1 when a file could not be read.
"""

from __future__ import annotations

import argparse
import json
import sys
from typing import Optional, Sequence

from . import open as open_rif

__all__ = ["main"]


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m rifcat.findings",
        description="Print what is wrong with the routers of support files, a line per finding.")
    parser.add_argument("files", nargs="+", metavar="FILE")
    parser.add_argument("--json", action="store_true", help="print a JSON object per finding")
    args = parser.parse_args(argv)

    status = 0
    for path in args.files:
        try:
            with open_rif(path) as f:
                found = f.findings()
        except OSError as e:
            print(f"{path}: {e.strerror or e}", file=sys.stderr)
            status = 1
            continue
        for finding in found:
            if args.json:
                print(json.dumps({"file": path, **finding._asdict(),
                                  "evidence": [list(p) for p in finding.evidence]}, ensure_ascii=False))
            else:
                print(f"{path}: {finding.severity} {finding.id}: {finding.title}")
    return status


if __name__ == "__main__":
    sys.exit(main())
