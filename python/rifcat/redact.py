"""A copy of a support file that is safe to share.

``rifcat.redact(src, dst)`` writes to ``dst`` a new support file with the
sections of ``src`` in order, every secret (passwords, keys, pre-shared
keys, RADIUS, IPsec and SNMP secrets...) replaced by a pseudonym,
``redacted-`` and 8 hex digits of an HMAC-SHA-256 under ``key``, and the
rest byte for byte; by choice, user names, public addresses, MAC addresses,
the serial numbers and the identity too. A section that fails to decode,
or is binary, is left out, and a last section, ``redacted``, says what was
replaced and left out. The same value gives the same pseudonym in every
section and in every copy made with the same key, so that two copies still
compare; with no key, a random one is made and not kept. The rules are
the core's, the same as the viewer's, which gives the same bytes::

    import rifcat

    done = rifcat.redact("supout.rif", "supout-redacted.rif", users=True)
    print(done.summary)

``python3 -m rifcat.redact IN OUT [--key-file F] [--users] [--addresses]
[--macs] [--serials] [--identity]`` does the same and says in a line what
it replaced and left out; a file that cannot be read or written, or that
is no support file, is one line on standard error and status 1, and never
leaves a half-written OUT.
"""

from __future__ import annotations

import argparse
import concurrent.futures
import os
import sys
import types
from os import PathLike
from typing import Dict, List, NamedTuple, Optional, Sequence, Tuple, Union

from . import _rifcat

__all__ = ["Redaction", "main", "redact"]

_Path = Union[str, bytes, "PathLike[str]", "PathLike[bytes]"]


class Redaction(NamedTuple):
    """What a copy replaced and left out."""

    summary: str
    """One line: "replaced 3 secrets in 2 of 9 sections; left out 1 section (1 binary)"."""
    replaced: Dict[str, int]
    """The values replaced, by kind: secrets, users, addresses, macs, serials, identity."""
    sections: int
    """The sections of the original, read or not."""
    changed: int
    """The sections with something replaced."""
    left_out: List[Tuple[bytes, str]]
    """The sections left out, each (name, why)."""


def redact(src: _Path, dst: _Path, key: Optional[Union[bytes, str]] = None, users: bool = False,
           addresses: bool = False, macs: bool = False, serials: bool = False,
           identity: bool = False) -> Redaction:
    """Writes to ``dst`` the copy of the support file ``src`` that is safe to share.

    ``key`` (bytes, or a str taken as UTF-8) makes the pseudonyms; with
    none, a random key is made and forgotten. ``dst`` is written whole or
    not at all: the copy goes to a temporary file beside it, renamed over it
    once complete. Raises OSError (with its errno) when ``src`` cannot be
    read or ``dst`` written, and ValueError when ``src`` is no support file.
    """
    secret = os.urandom(32) if key is None else key.encode() if isinstance(key, str) else bytes(key)
    choices = (users, addresses, macs, serials, identity)
    with open(src, "rb") as f:
        data = f.read()
    view = memoryview(data)
    # A large file is cut into parts at its sections, which threads
    # redact at once (the core leaves the interpreter's lock): learned
    # apart, redacted with what every part taught, added up in order.
    parts = PARTS if len(data) >= PART_FROM else 1
    cuts = [0, *_rifcat.redact_cuts(view, parts), len(data)]
    pieces = [view[a:b] for a, b in zip(cuts, cuts[1:])]
    with concurrent.futures.ThreadPoolExecutor(len(pieces)) as pool:
        taught = (list(pool.map(lambda p: _rifcat.redact_learn(p, *choices), pieces))
                  if serials or identity else [])
        done = list(pool.map(lambda p: _rifcat.redact_part(p, secret, *choices, taught), pieces))
    del pieces, view, data
    counts = [sum(part[1][k] for part in done) for k in range(len(_rifcat.REDACT_KINDS))]
    sections = sum(part[2] for part in done)
    changed = sum(part[3] for part in done)
    left_out = [item for part in done for item in part[4]]
    last, summary = _rifcat.redact_finish(*choices, counts, sections, changed, left_out)
    _write_whole(os.fsdecode(dst), [part[0] for part in done] + [last])
    return Redaction(summary, dict(zip(_rifcat.REDACT_KINDS, counts)), sections, changed, left_out)


#: Files of this size or more are redacted in parts, by threads.
PART_FROM = 8 << 20
#: How many parts, at most.
PARTS = min(8, os.cpu_count() or 1)


def _write_whole(path: str, pieces: List[bytes]) -> None:
    # Beside the copy, so that the rename stays in one file system; made
    # as open() makes a file (its mode from the umask), and only by us.
    folder, name = os.path.split(os.path.abspath(path))
    temporary = os.path.join(folder, f".{name}.{os.urandom(6).hex()}.part")
    try:
        fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_CLOEXEC", 0),
                     0o666)
    except OSError as e:
        raise OSError(e.errno, e.strerror, path) from None
    try:
        with os.fdopen(fd, "wb") as out:
            for piece in pieces:
                out.write(piece)
            out.flush()
            os.fsync(out.fileno())
        os.replace(temporary, path)
    except BaseException as e:
        try:
            os.unlink(temporary)
        except OSError:
            pass
        if isinstance(e, OSError):
            raise OSError(e.errno, e.strerror, path) from None
        raise


def main(argv: Optional[Sequence[str]] = None) -> int:
    parser = argparse.ArgumentParser(
        prog="python3 -m rifcat.redact",
        description="Write a copy of a support file with its secrets replaced by pseudonyms.")
    parser.add_argument("input", metavar="IN", help="the support file")
    parser.add_argument("output", metavar="OUT", help="the copy to write")
    parser.add_argument("--key-file", metavar="F",
                        help="the key of the pseudonyms (its bytes, less a last line end); "
                             "two copies made with one key compare. Without it, a random key "
                             "is used and not kept")
    parser.add_argument("--users", action="store_true", help="replace user names too")
    parser.add_argument("--addresses", action="store_true",
                        help="replace public IPv4 and IPv6 addresses too")
    parser.add_argument("--macs", action="store_true",
                        help="replace MAC addresses too (their vendor's first three bytes kept)")
    parser.add_argument("--serials", action="store_true",
                        help="replace the serial number, software id and system id too")
    parser.add_argument("--identity", action="store_true", help="replace the router's identity too")
    args = parser.parse_args(argv)
    try:
        key = None
        if args.key_file is not None:
            with open(args.key_file, "rb") as f:
                key = _rifcat.key_of_file(f.read())
        done = redact(args.input, args.output, key, args.users, args.addresses, args.macs,
                      args.serials, args.identity)
    except OSError as e:
        where = e.filename if e.filename is not None else args.input
        print(f"{os.fsdecode(where)}: {e.strerror or e}", file=sys.stderr)
        return 1
    except ValueError as e:
        print(f"{args.input}: {e}", file=sys.stderr)
        return 1
    print(f"{args.output}: {done.summary}")
    return 0


class _CallableModule(types.ModuleType):
    # ``rifcat.redact`` is this module (``python3 -m rifcat.redact``) and
    # the function, whichever an import left under that name.
    def __call__(self, *args: object, **kwargs: object) -> Redaction:
        return redact(*args, **kwargs)  # type: ignore[arg-type]


sys.modules[__name__].__class__ = _CallableModule

if __name__ == "__main__":
    sys.exit(main())
