"""A file read on a thread as the index stores it (Read): its sections, its
records a part at a time, its story, and what its bytes say before they are
decoded (its hash, whether it was cut short, whether it is an export kept
as text)."""

from __future__ import annotations

import datetime
import hashlib
import itertools
import os
import queue
from typing import Iterator, Optional, Union

from .. import DEFAULT_MAX_CONTENT, RifFile, Story, _rifcat
from .. import open as _open_rif
from .. import open_bytes as _open_bytes
from .rows import BATCH, fact_rows, finding_rows, record_rows

# A file's records are read and handed on in parts of about this many
# fields.
PART_FIELDS = 20000
# A file larger than this is streamed: its records are written while it is
# read, inside its transaction, so that they are never all in memory; at
# most this many parts of them wait for the writer.
STREAM_FROM = 8 << 20
STREAM_PARTS = 4
HASH_PIECE = 1 << 20
# A file up to this size (a typical support file is a few MiB) is read into
# memory once, hashed there and decoded from there; a larger one is hashed
# and decoded from the disk, so that the memory the threads hold stays
# small.
IN_MEMORY = 8 << 20
# The content of a section that is read whole; a larger one's records are
# read from it in pieces, and it tells no story (as rifcat.open reads it).
MAX_CONTENT = DEFAULT_MAX_CONTENT
# The start of a file that holds no section, read to tell whether it is
# an export kept as text.
TEXT_HEAD = 64 << 10
# Tells the writer that a stream has no more parts.
_END = object()


def is_export_text(path: str, head: bytes) -> bool:
    """Whether a file that holds no section is one RouterOS output that the
    index reads: an export, kept as text (a ``.rsc`` file, or one whose
    first lines the core reads as an export)."""
    if path.lower().endswith(".rsc"):
        return True
    reader = _rifcat.RecordsReader()
    reader.feed(head[:TEXT_HEAD])
    return reader.finish()[0] == "export"


def open_walked(path: str) -> RifFile:
    """A file that the walk gives, as the index reads it: a support file,
    or an export kept as text as a file of one section named export."""
    if not path.lower().endswith(".rsc"):
        f = _open_rif(path)
        if len(f.story().sections()) > 0:
            return f
        f.close()
    with open(path, "rb") as text:
        data = text.read()
    if BEGIN_LINE not in data and is_export_text(path, data):
        data = _rifcat.support_section(b"export", data)
    return _open_bytes(data, MAX_CONTENT, name=path)



BEGIN_LINE = b"--BEGIN ROUTEROS SUPOUT SECTION"
END_LINE = b"--END ROUTEROS SUPOUT SECTION"


class Ends:
    """Where the last BEGIN and END lines of a file stand, from its bytes
    fed in pieces: the file is cut short when a section began after the
    last one ended."""

    def __init__(self) -> None:
        self.begin = self.end = -1
        self.at = 0
        self.tail = b""

    def feed(self, piece: bytes) -> None:
        # The lines may be cut between two pieces: the end of the last is
        # looked at again.
        data = self.tail + piece
        start = self.at - len(self.tail)
        if (b := data.rfind(BEGIN_LINE)) >= 0:
            self.begin = max(self.begin, start + b)
        if (e := data.rfind(END_LINE)) >= 0:
            self.end = max(self.end, start + e)
        self.at += len(piece)
        self.tail = data[-len(BEGIN_LINE):]

    def cut(self) -> bool:
        return self.begin > self.end


def sha256_of(path: str, ends: Optional[Ends] = None) -> str:
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        while piece := f.read(HASH_PIECE):
            digest.update(piece)
            if ends is not None:
                ends.feed(piece)
    return digest.hexdigest()


def _text(name: Optional[bytes]) -> Optional[str]:
    return None if name is None else name.decode("utf-8", "replace")


def _iso(t: Optional[datetime.datetime]) -> Optional[str]:
    return None if t is None else t.isoformat()


class Read:
    """What one file holds: its sections, read on a thread, its records a
    part at a time, and its story, whose entries are written a batch at a
    time, so that memory does not grow with the entries. A large file is
    streamed: its records are written while it is read."""

    def __init__(self, path: str, size: int, mtime: float, sha256: str, streamed: bool = False) -> None:
        self.path, self.size, self.mtime, self.sha256 = path, size, mtime, sha256
        self.error: Optional[str] = None
        # What it was counted to hold in memory, until it is written.
        self.cost = 0
        self.sections: list[tuple] = []
        # Its records in the order of the sections: parts of them (Fields),
        # and lists of rows of the sections too large to read whole. In a
        # stream, they wait in a queue for the writer, up to STREAM_PARTS
        # of them, until _END.
        self.streamed = streamed
        self.parts: Union[list, queue.Queue] = queue.Queue(STREAM_PARTS) if streamed else []
        # Set once the file is with the writer (a stream, while it is read),
        # and by a writer that will not take what a stream holds.
        self.handed = False
        self.abandoned = False
        self.story: Optional[Story] = None
        self.clock: Optional[str] = None
        self.facts: list[tuple] = []
        self.findings: list[tuple] = []
        self.evidence: list[tuple] = []
        # Whether the file ends inside a section, which never ended.
        self.truncated = False
        # Which router it is of (the core's routerKeyOf), if it says.
        self.router_key: Optional[str] = None

    def read(self, data: Optional[bytes] = None, hand_on=None) -> "Read":
        """Reads the file here, on a thread: its sections, the records of
        each, and its story, whose entries are written a batch at a time;
        from `data`, its bytes, when they were read already. A stream is
        given to `hand_on` once it is open, to be written while it is
        read."""
        try:
            opened = (_open_rif(self.path, MAX_CONTENT) if data is None
                      else _open_bytes(data, MAX_CONTENT, name=self.path))
            with opened as f:
                # One decoding gives the sections, their records and the
                # story; only a section too large to hold is read again, in
                # pieces, for its records.
                story = f.story(stream=True)
                if self.streamed and hand_on is not None:
                    self.handed = True
                    hand_on(self)
                # The sections too large to read whole come in file order:
                # one walk over the file finds them all.
                walk = iter(f)
                while (part := story.next_fields(PART_FIELDS)) is not None:
                    if isinstance(part, int):
                        section = next(s for s in walk if s.index == part)
                        rows = record_rows(section)
                        while batch := list(itertools.islice(rows, BATCH)):
                            self._put(batch)
                    else:
                        self._put(part)
                self.story = story
                self.sections = [(i, _text(name), size, error) for i, name, size, error in story.sections()]
                self.clock = _iso(f.clock)
                self.facts = fact_rows(f)
                self.router_key = _rifcat.router_key([(key, value) for key, value, *_ in self.facts])
                self.findings, self.evidence = finding_rows(f)
                if not self.sections:
                    self.fail("not a support file: no section found")
        except OSError as e:
            self.fail(e.strerror or str(e))
        except MemoryError:
            self.fail("out of memory")
        except BaseException as e:
            # What was streamed of it must not be stored as the whole file.
            self.fail(f"{type(e).__name__}: {e}")
            raise
        finally:
            if self.handed:
                self._put(_END)
        return self

    def _put(self, part) -> None:
        if isinstance(self.parts, list):
            self.parts.append(part)
            return
        # The writer takes the parts as it writes them; one that stopped
        # takes no more.
        while not self.abandoned:
            try:
                self.parts.put(part, timeout=0.1)
                return
            except queue.Full:
                pass

    def record_parts(self) -> Iterator[Union[list, "_rifcat.Fields"]]:
        """Its parts of records, in order; a stream's as they come."""
        if isinstance(self.parts, list):
            yield from self.parts
            return
        while (part := self.parts.get()) is not _END:
            yield part

    def rows(self) -> int:
        """How many rows it has."""
        story = self.story
        return (len(self.sections) + sum(len(p) for p in self._listed()) +
                (story.size() if story is not None else 0))

    def held(self) -> int:
        """About how many bytes it holds."""
        parts = sum(p.held() if isinstance(p, _rifcat.Fields) else 64 * len(p) for p in self._listed())
        return 1024 + parts + (self.story.held() if self.story is not None else 0)

    def _listed(self) -> list:
        return self.parts if isinstance(self.parts, list) else []

    def sections_failed(self) -> int:
        return sum(1 for *_, error in self.sections if error is not None)

    def fail(self, error: str) -> None:
        self.error = error
        self.sections, self.facts, self.findings, self.evidence = [], [], [], []
        self.router_key = None
        # A stream with the writer is taken to its end there.
        if not self.handed:
            self.parts = []
        self.story, self.clock = None, None


def prepare(path: str, st: os.stat_result, had: Optional[tuple], hand_on) -> Union[Read, tuple[str, int, float]]:
    """Its path, size and time for a file whose bytes did not change since
    the index had it as `had` (its size, time, hash and error), what to
    store otherwise (a large one given to `hand_on` while it is read)."""
    data = None
    ends = Ends()
    if st.st_size <= IN_MEMORY:
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError as e:
            r = Read(path, st.st_size, st.st_mtime, "")
            r.error = e.strerror or str(e)
            return r
        digest = hashlib.sha256(data).hexdigest()
        ends.feed(data)
    else:
        digest = sha256_of(path, ends)
    # One that failed is read again.
    if had is not None and had[2] == digest and had[3] is None:
        return (path, st.st_size, st.st_mtime)
    r = Read(path, st.st_size, st.st_mtime, digest, st.st_size > STREAM_FROM)
    r.truncated = ends.cut()
    if ends.begin < 0:
        # No section: an export kept as text is read as a file of one
        # section, named export.
        try:
            if data is None:
                with open(path, "rb") as f:
                    data = f.read()
            if is_export_text(path, data):
                data = _rifcat.support_section(b"export", data)
        except OSError as e:
            r.fail(e.strerror or str(e))
            return r
        except MemoryError:
            r.fail("out of memory")
            return r
    return r.read(data, hand_on)
