"""Read RouterOS support-output files ("supout.rif").

rifcat decodes every section of a support file with the same C++ as the
``rifcat`` command line, so that a script sees exactly what the tool prints::

    import rifcat

    with rifcat.open("supout.rif") as f:
        for section in f:
            if section.error is None and section.name == b"log print":
                print(section.text())

``rifcat.open(path)`` gives the sections one at a time, in file order, and
so does ``rifcat.open(fileobj)`` for a binary file object and
``rifcat.open_bytes(data)`` for a file in memory;
``rifcat.report(path)`` gives the command line's output; ``python3 -m
rifcat FILE`` is the command line itself. A file object also tells the
file's story: its log entries in time order (``entries()``), the facts
about the router (``facts()``) and the clock that dates them (``clock``).

Each section's ``records()`` reads what RouterOS printed (a table, a
listing, an item, the export) as data (``rifcat.Records``), and
``findings()`` says what is wrong with the router, each finding with the
places that show it (``rifcat.Finding``); ``python3 -m rifcat.index``
reads many files into SQLite, and ``rifcat.dask`` into Dask DataFrames.
``rifcat.redact(src, dst)`` (and ``python3 -m rifcat.redact``) writes a
copy that is safe to share, its secrets replaced by pseudonyms.

Sections that fail to decode are values, not exceptions: their ``error``
holds the command line's message. The C++ works without the GIL (but for
small sections, which it decodes at once), so threads decode several files
at once.
"""

from __future__ import annotations

import datetime as _datetime
import errno as _errno
import io as _io
import os as _os
import stat as _stat
import threading as _threading
from os import PathLike
from typing import BinaryIO, Iterable, Iterator, NamedTuple, Optional, Union

from . import _rifcat
from .records import Record, Records, parse_records
from .records import read_pieces as _read_pieces

__all__ = [
    "DEFAULT_MAX_CONTENT",
    "FACT_KEYS",
    "Entry",
    "Fact",
    "Finding",
    "Record",
    "Records",
    "Redaction",
    "RifFile",
    "SEVERITIES",
    "Section",
    "Story",
    "open",
    "open_bytes",
    "parse_records",
    "redact",
    "report",
]

#: A file as the core reads it whole (``RifFile.story()``).
Story = _rifcat.Story

#: The version of rifcat, the command line's and the module's.
__version__: str = _rifcat.VERSION

#: The largest content a section hands over whole, by default: 256 MiB.
DEFAULT_MAX_CONTENT = 256 << 20

#: The severities of log entries, from the most severe.
SEVERITIES: tuple[str, ...] = tuple(_rifcat.SEVERITIES)

#: Every key that a fact may have.
FACT_KEYS: tuple[str, ...] = tuple(_rifcat.FACT_KEYS)



def _is_path(file: object) -> bool:
    return isinstance(file, (str, bytes)) or hasattr(file, "__fspath__")


def _open_fd(path: "Union[str, bytes, PathLike]") -> int:
    """Opens ``path`` for reading as the command line does, raising the
    OSError subclass of the failure, as ``open()`` does; a directory raises
    IsADirectoryError."""
    try:
        fd = _os.open(path, _os.O_RDONLY | _os.O_CLOEXEC | _os.O_NOCTTY)
    except OSError as e:
        e.filename = path  # as given, as open() names it
        raise
    try:
        if _stat.S_ISDIR(_os.fstat(fd).st_mode):
            raise IsADirectoryError(_errno.EISDIR, _os.strerror(_errno.EISDIR), path)
    except BaseException:
        _os.close(fd)
        raise
    return fd


class Section:
    """One section of a support file.

    ``index`` is its place in the file, from 1. ``name`` is its name as
    stored, in bytes, or None when the section failed before its name could
    be read. ``content`` is exactly what the command line prints for it, or
    None when it failed or is larger than the file's ``max_content``.
    ``size`` is the content's size in bytes, also when the limit withheld
    it. ``error`` is None, or the command line's message after "Error
    decoding RIF section: ".
    """

    __slots__ = ("index", "name", "content", "size", "error", "_source")

    def __init__(self, index: int, name: Optional[bytes], content: Optional[bytes],
                 size: int, error: Optional[str], source: object = None) -> None:
        self.index, self.name, self.content = index, name, content
        self.size, self.error, self._source = size, error, source

    def text(self, errors: str = "replace") -> Optional[str]:
        """The content decoded as UTF-8 (``errors`` as for ``bytes.decode``),
        or None when there is no content."""
        if self.content is None:
            return None
        return self.content.decode("utf-8", errors)

    def chunks(self, size: int = 1 << 20) -> Iterator[bytes]:
        """The content in pieces of at most ``size`` bytes, without holding
        it whole: for a section larger than ``max_content``, it is inflated
        again as the pieces are asked for. Raises ValueError for a section
        that failed."""
        if self.error is not None:
            raise ValueError(f"section {self.index} failed: {self.error}")
        if size < 1:
            raise ValueError("the piece size must be at least 1")
        if self.content is not None:
            return (self.content[at:at + size] for at in range(0, len(self.content), size))
        return self._inflated(size)

    def records(self) -> Optional[Records]:
        """The records of the content: what RouterOS printed as a table, a
        listing, one item or the export, as data (see ``rifcat.records``);
        None for free text or a section that failed. A content larger than
        ``max_content`` is read in pieces."""
        if self.error is not None:
            return None
        if self.content is not None:
            return parse_records(self.content)
        return _read_pieces(self._inflated(1 << 20))

    def _inflated(self, size: int) -> Iterator[bytes]:
        pieces = _rifcat.Pieces(self._source, size)
        while True:
            piece = pieces.next()
            if piece is None:
                return
            yield piece

    def __repr__(self) -> str:
        state = f"error={self.error!r}" if self.error is not None else f"size={self.size}"
        return f"<rifcat.Section {self.index} {self.name!r} {state}>"


class Entry(NamedTuple):
    """A log entry: a line ``TIME TOPICS MESSAGE`` and the lines that go on
    with it.

    ``time`` is its time as written or as dated by the file's clock, or None
    when it has none. ``written`` is its time as written, ``topics`` its
    topics, ``severity`` one of SEVERITIES, ``message`` the rest of its
    first line and each line that goes on after a line feed, ``section``
    the index of its section and ``line`` its first line's number there,
    from 1.
    """

    time: Optional[_datetime.datetime]
    written: str
    topics: tuple[str, ...]
    severity: str
    message: str
    section: int
    line: int


class Fact(NamedTuple):
    """A fact about the router: its ``value``, and the ``section`` (index)
    and ``line`` that say it."""

    value: str
    section: int
    line: int


class Finding(NamedTuple):
    """A finding: ``id`` (fixed, for scripts), ``severity`` (``"error"``,
    ``"warning"`` or ``"info"``), a one-line ``title``, a ``detail`` that
    says what it means and what is usually done, and ``evidence``, the
    (section, line) places that show it, at most 20 of ``total``;
    ``subject`` what it is about when a rule finds one for each (the
    address of ``login-failures``, the interface of ``link-flaps``), else
    empty: two files have the same finding when its id and subject are."""

    id: str
    severity: str
    title: str
    detail: str
    evidence: tuple[tuple[int, int], ...]
    total: int
    subject: str = ""


def _datetime_of(t: Optional[tuple[int, int, int, int, int, int]]) -> Optional[_datetime.datetime]:
    if t is None:
        return None
    try:
        return _datetime.datetime(*t)
    except ValueError:  # a year before 1 or after 9999
        return None


def _bound(t: Union[None, str, _datetime.datetime]) -> Optional[tuple[int, ...]]:
    if t is None:
        return None
    if isinstance(t, str):
        t = _datetime.datetime.fromisoformat(t)
    if not isinstance(t, _datetime.datetime):
        raise TypeError(f"a time is a datetime or an ISO string, not {type(t).__name__}")
    return (t.year, t.month, t.day, t.hour, t.minute, t.second)


class RifFile:
    """A support file open for reading: a context manager and an iterator
    of its sections, decoded lazily, one at a time, in file order.

    Iterating keeps the process's memory within ``max_content`` plus 64 MiB
    however much the sections expand to. A section whose content is larger
    than ``max_content`` has ``content`` None; ``Section.chunks()`` reads it
    in pieces.
    """

    def __init__(self, path: "Union[str, bytes, PathLike]", max_content: int = DEFAULT_MAX_CONTENT) -> None:
        self._start(path, max_content)
        self._fd = _open_fd(path)
        self._input: object = self._fd
        self._reader = _rifcat.Reader(self._fd, self._fspath, path, max_content)

    def _start(self, name: object, max_content: int) -> None:
        if max_content < 0:
            raise ValueError("max_content must not be negative")
        self._fd = -1
        self._closed = False
        self.name = name
        self.max_content = max_content
        self._fspath = _os.fsencode(name) if _is_path(name) else repr(name).encode()
        self._index = 0
        self._story: Optional[_rifcat.Story] = None
        self._story_lock = _threading.Lock()

    @classmethod
    def _of(cls, source: object, name: object, max_content: int) -> "RifFile":
        """A file read from `source`: a binary file object, or a
        _rifcat.Memory."""
        self = cls.__new__(cls)
        self._start(name, max_content)
        self._input = source
        self._reader = _rifcat.Reader(source, self._fspath, name, max_content)
        return self

    def __enter__(self) -> "RifFile":
        return self

    def __exit__(self, *exc: object) -> None:
        self.close()

    def __iter__(self) -> "RifFile":
        return self

    def __next__(self) -> Section:
        if self._closed:
            raise ValueError("I/O operation on closed file")
        got = self._reader.next()
        if got is None:
            raise StopIteration
        self._index += 1
        return Section(self._index, *got)

    def close(self) -> None:
        """Closes the file; sections already read stay as they are. A file
        object given to ``open()`` stays open: it is the caller's."""
        self._closed = True
        if self._fd >= 0:
            _os.close(self._fd)
            self._fd = -1

    @property
    def closed(self) -> bool:
        return self._closed

    def __del__(self) -> None:
        if hasattr(self, "_closed"):
            self.close()

    def __repr__(self) -> str:
        state = "closed" if self.closed else "open"
        return f"<rifcat.RifFile {self.name!r} {state}>"

    def story(self, stream: bool = False) -> "Story":
        """The file as the core reads it whole, once, apart from iteration:
        its sections, clock, facts, findings, its entries in time order and
        its records in parts (``rifcat.Story``), which ``facts()``,
        ``entries()`` and ``findings()`` read, and ``rifcat.index`` and
        ``rifcat.dask`` too. With `stream`, when it is read first, it is
        read only as its records are taken from it (``next_fields()``, as
        the index takes them, which then needs no iteration)."""
        with self._story_lock:
            if self._story is None:
                if self._closed:
                    raise ValueError("I/O operation on closed file")
                source = self._input
                if isinstance(source, (int, _rifcat.Memory)):
                    self._story = _rifcat.Story(source, self._fspath, self.name, self.max_content, stream=stream)
                else:
                    # A file object is read again from its start, and left
                    # where the iteration had it: one that cannot seek has
                    # no story (io.UnsupportedOperation).
                    seekable = getattr(source, "seekable", None)
                    if seekable is None or not seekable():
                        raise _io.UnsupportedOperation(
                            "the story of a file object reads it again from its start: it must be seekable")
                    at = source.tell()  # type: ignore[attr-defined]
                    source.seek(0)  # type: ignore[attr-defined]
                    try:
                        self._story = _rifcat.Story(source, self._fspath, self.name, self.max_content, stream=stream)
                    finally:
                        source.seek(at)  # type: ignore[attr-defined]
            return self._story

    @property
    def clock(self) -> Optional[_datetime.datetime]:
        """The file's clock: the first section with both a ``date:`` and a
        ``time:`` line (``/system clock print``), or else the first export's
        header; None when the file has neither."""
        return _datetime_of(self.story().clock())

    def facts(self) -> dict[str, Fact]:
        """The facts about the router: lines ``KEY: VALUE`` of ``/system
        resource print`` and ``/system routerboard print``, and an export's
        header comments; the first of each key in the file holds."""
        return {key: Fact(value, section, line)
                for key, value, section, line in self.story().facts()}

    def findings(self) -> list[Finding]:
        """What is wrong with the router, from the file's records and its
        story: the core's rules, each finding with its evidence, sorted by
        severity, then id, then its first evidence (see ``rifcat.findings``)."""
        return [Finding(id, severity, title, detail, tuple(map(tuple, places)), total, subject)
                for id, severity, title, detail, places, total, subject in self.story().findings()]

    def entries(self, severities: Optional[Iterable[str]] = None,
                topics: Optional[Iterable[str]] = None, text: Optional[str] = None,
                start: Union[None, str, _datetime.datetime] = None,
                end: Union[None, str, _datetime.datetime] = None) -> list[Entry]:
        """The log entries of the sections shown as text, in time order
        (ties in file order, entries with no time last), that have one of
        ``severities``, every one of ``topics``, ``text`` in their message
        (ASCII letters in either case), and a time from ``start`` to ``end``
        inclusive (an entry with no time falls outside any range). Times are
        local, as the router writes them, and compare to the second."""
        bits = 0
        for name in SEVERITIES if severities is None else (
                [severities] if isinstance(severities, str) else severities):
            if name not in SEVERITIES:
                raise ValueError(f"there is no severity {name!r}")
            bits |= 1 << SEVERITIES.index(name)
        wanted = [] if topics is None else [topics] if isinstance(topics, str) else list(topics)
        rows = self.story().entries(bits, wanted, text or "", _bound(start), _bound(end))
        return [Entry(_datetime_of(time), written, tuple(topics_.split(",")), SEVERITIES[severity],
                      message, section, line)
                for time, written, topics_, severity, message, section, line in rows]


def open(file: "Union[str, bytes, PathLike, BinaryIO]",  # noqa: A001
         max_content: int = DEFAULT_MAX_CONTENT) -> RifFile:
    """Opens the support file at ``file``, a path (str, bytes or
    os.PathLike), or reads it from ``file``, a binary file object (anything
    with ``readinto()`` or ``read()``: an open file, a stream, a
    ``dask.bytes`` block), as ``zipfile`` does.

    A file that cannot be read raises the OSError subclass of the failure
    (FileNotFoundError, IsADirectoryError, PermissionError...) with its
    errno, as Python's own ``open()`` does; a file object's own exceptions
    are raised as they come. A file object is read a piece at a time, from
    where it stands, within the same memory bound as a path; its story
    (``entries()``, ``facts()``, ``clock``) reads it again from its start,
    so it must be seekable for that, and it is left where it was.
    """
    if _is_path(file):
        return RifFile(file, max_content)  # type: ignore[arg-type]
    if hasattr(file, "readinto") or hasattr(file, "read"):
        return RifFile._of(file, getattr(file, "name", "<file object>"), max_content)
    raise TypeError(f"a path or a binary file object, not {type(file).__name__}")


def open_bytes(data: "Union[bytes, bytearray, memoryview]", max_content: int = DEFAULT_MAX_CONTENT,
               name: str = "<bytes>") -> RifFile:
    """Reads the support file held in ``data`` (bytes, bytearray,
    memoryview or any contiguous buffer), without copying it: the same
    sections, content and story as the file at a path. ``data`` must not
    change while the file is read (a bytearray cannot be resized meanwhile).
    ``name`` is the file's ``name`` (a path it was read from, say).
    """
    return RifFile._of(_rifcat.Memory(data), name, max_content)


def report(path: "Union[str, bytes, PathLike]") -> bytes:
    """The command line's output for the file at ``path``, byte for byte.

    A file that cannot be opened or read on raises the OSError of the
    failure instead of the command line's error line; ``python3 -m rifcat``
    prints that line and exits with status 1, as ``rifcat`` does.
    """
    fd = _open_fd(path)
    try:
        return _rifcat.report(fd, _os.fsencode(path), path)
    finally:
        _os.close(fd)


def __getattr__(name: str) -> object:
    # rifcat.redact is a module that is the function too (rifcat.redact(src,
    # dst), and python3 -m rifcat.redact), imported when first asked for.
    if name in ("redact", "Redaction"):
        import importlib

        module = importlib.import_module(".redact", __name__)
        return module if name == "redact" else module.Redaction
    raise AttributeError(f"module {__name__!r} has no attribute {name!r}")


def __dir__() -> list[str]:
    """The module's own names: what it gives, not what it imports."""
    return sorted([*__all__, "__version__", "dask", "findings", "index", "records", "tables"])
