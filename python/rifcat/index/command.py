"""The command line, ``python3 -m rifcat.index DB PATH...`` and
``python3 -m rifcat.index DB --changes [ROUTER]``."""

from __future__ import annotations

import argparse
import os
import sys
from typing import Optional

from .database import DatabaseError, connect
from .indexing import index
from .routers import changes_text


def main(argv: Optional[list[str]] = None) -> int:
    parser = argparse.ArgumentParser(prog="python3 -m rifcat.index",
                                     description="Index support files into an SQLite database.")
    parser.add_argument("db", help="the SQLite database, made if it is not there")
    parser.add_argument("paths", nargs="*", help="files, or folders whose .rif files are indexed")
    parser.add_argument("--prune", action="store_true", help="remove the files that have gone")
    parser.add_argument("--threads", type=int, default=None, help="files read at once (the cores by default)")
    parser.add_argument("--changes", nargs="?", const="", default=None, metavar="ROUTER",
                        help="print what changed on each router (or on ROUTER) between its files, and index "
                             "nothing")
    args = parser.parse_args(argv)
    said = f"{parser.prog}:"
    if args.changes is not None:
        if args.paths:
            print(f"{said} --changes reads the database and takes no paths", file=sys.stderr)
            return 2
        if not os.path.exists(args.db):
            print(f"{said} {args.db}: No such file or directory", file=sys.stderr)
            return 2
        try:
            con = connect(args.db)
        except DatabaseError as e:
            print(f"{said} {e}", file=sys.stderr)
            return 2
        text = changes_text(con, args.changes or None)
        con.close()
        if text is None:
            print(f"{said} no router {args.changes!r} in {args.db}", file=sys.stderr)
            return 2
        sys.stdout.write(text)
        return 0
    if not args.paths:
        print(f"{said} give the files or folders to index", file=sys.stderr)
        return 2
    if args.threads is not None and args.threads < 1:
        print(f"{said} --threads must be 1 or more, not {args.threads}", file=sys.stderr)
        return 2
    for path in args.paths:
        if not os.path.exists(path):
            print(f"{said} {path}: No such file or directory", file=sys.stderr)
            return 2
    try:
        return index(args.db, args.paths, do_prune=args.prune, threads=args.threads)
    except DatabaseError as e:
        print(f"{said} {e}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        # The files stored are whole: the one being written is rolled back.
        print(f"\n{said} interrupted; the files stored so far are kept whole", file=sys.stderr)
        return 130
