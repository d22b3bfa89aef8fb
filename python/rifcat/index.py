"""``python3 -m rifcat.index DB PATH...``: every ``.rif`` file under the
paths (folders are walked, through symbolic links, each file once by its
real path) read into the SQLite database DB, so that a set of support files
can be queried at once. Exports kept as text (``.rsc`` files, and any file
given whose first lines are an export's) are read too, as a file of one
section named ``export``, so that a folder of configuration backups is a
fleet too.

The tables, which queries and scripts may rely on (``files.id`` is every
other table's ``file_id``, and no other column is named ``id``):

- ``files(id, path, size, mtime, sha256, clock, indexed_at, error,
  truncated, router_key, router_id)``: ``path`` absolute, ``clock`` ISO
  8601 text or NULL, ``error`` why the file could not be read (``not a
  support file: no section found`` for one that holds none), or NULL;
  ``truncated`` 1 when the file ends inside a section, which never ended;
  ``router_key`` which router it is of (the core's routerKeyOf: its
  serial number, else its software id, else its identity with its model),
  and ``router_id`` that router's row;
- ``routers(router_id, key, identity, model, serial, software_id,
  first_clock, last_clock, files)``: a row per router, its values from its
  latest file that shows them; and ``changes``, a view of what changed
  between two files of a router next to each other by clock
  (``router_id, before_file, after_file, change, what, subject, before,
  after``: findings new and gone, the version, and the records added,
  removed and changed, which ``record_changes`` holds), which
  ``--changes [ROUTER]`` prints;
- ``sections(file_id, section, name, size, error)``: ``section`` from 1,
  ``name`` as text (bytes that are not UTF-8 as U+FFFD), ``error`` the
  message or NULL;
- ``facts(file_id, key, value, section, line)``;
- ``entries(file_id, time, written, severity, topics, message, section,
  line)``: ``time`` ISO 8601 text or NULL, ``written`` as printed,
  ``topics`` comma-joined; and
  ``messages``, a full-text index of the entries' messages (FTS5), whose
  rowid is the entry's;
- ``records(file_id, section, record, line, menu, key, value, verb,
  target, field_line, number, flags, comment, note)``: a row per field of
  each record (``rifcat.Records``), ``record`` its place in its section
  from 1, ``line`` its first line and ``field_line`` the field's,
  ``number`` the index printed, ``flags`` their legend's names
  comma-joined, and ``menu`` for a print the menu its section's name says;
- ``findings(file_id, finding, severity, title, detail, subject, total,
  section, line)``: a row per finding (``RifFile.findings()``), at its
  first evidence; ``finding`` its id;
- ``finding_evidence(file_id, finding, subject, place, section, line)``:
  each piece of evidence shown of a finding, ``place`` from 1 in its
  order (the first is the finding's own section and line); a finding is
  known in a file by its id and subject.

The database's ``user_version`` is the version of these tables: one of
another version, one that is not SQLite or cannot be opened, is refused
in a line, with status 2.

It is incremental: a file whose path, size and modification time are
unchanged is skipped without being read, unless it failed; one whose size
or time changed is hashed, and read again only if its hash changed or it
failed, replacing what was held of it. ``--prune`` removes the files that
have gone. Files go in whole, a few in a transaction, so an indexer that is
interrupted (Ctrl-C ends it with status 130) leaves a database that holds
only whole files, and two indexers on one database wait for each other.
Files are read on threads, the decoding without the GIL. The exit status is
1 if any file could not be read, 2 for a bad command line (a path that does
not exist, ``--threads`` under 1) or database.
"""

from __future__ import annotations

import argparse
import collections
import concurrent.futures
import datetime
import fcntl
import functools
import hashlib
import itertools
import json
import os
import queue
import re
import sqlite3
import sys
import threading
import time
from typing import Iterable, Iterator, Literal, Optional, Union

from . import DEFAULT_MAX_CONTENT, RifFile, Section, Story, _rifcat
from . import open as _open_rif
from . import open_bytes as _open_bytes
from . import tables

# The version of the tables (rifcat.tables), kept in the database's
# user_version: a database of another is refused, with the command that
# makes it anew.
SCHEMA_VERSION = 1
SCHEMA = tables.SCHEMA

# The tables' indexes, which a first index into an empty database makes
# once, at its end: that is several times faster than keeping them up to
# date row by row. The files' path index, which the indexing uses, stays.
INDEXES = """
CREATE INDEX IF NOT EXISTS records_file ON records(file_id);
CREATE INDEX IF NOT EXISTS records_key ON records(key, value);
CREATE INDEX IF NOT EXISTS findings_file ON findings(file_id);
CREATE INDEX IF NOT EXISTS findings_finding ON findings(finding);
CREATE INDEX IF NOT EXISTS finding_evidence_file ON finding_evidence(file_id);
CREATE INDEX IF NOT EXISTS sections_file ON sections(file_id);
CREATE INDEX IF NOT EXISTS facts_file ON facts(file_id);
CREATE INDEX IF NOT EXISTS files_router ON files(router_id, clock);
CREATE INDEX IF NOT EXISTS facts_key ON facts(key, value);
CREATE INDEX IF NOT EXISTS entries_file ON entries(file_id);
CREATE INDEX IF NOT EXISTS entries_severity ON entries(severity, time);
"""

# Rows are made this many at a time.
BATCH = 10000
# A file's records are read and handed on in parts of about this many
# fields.
PART_FIELDS = 20000
# A file larger than this is streamed: its records are written while it is
# read, inside its transaction, so that they are never all in memory; at
# most this many parts of them wait for the writer.
STREAM_FROM = 8 << 20
STREAM_PARTS = 4
# Rows go into a table this many to a statement: SQLite steps once for
# them all, and the writer gives the GIL up once for them. With the reading
# threads waiting for the GIL, giving it up once a row cost the writer most
# of its time; binding the values of many rows at once is faster too.
PER_STATEMENT = 1024
# Files go into the database together, in one transaction, up to this many
# of them or of their rows.
GROUP_FILES = 64
GROUP_ROWS = 50000
HASH_PIECE = 1 << 20
# A file up to this size (a typical support file is a few MiB) is read into
# memory once, hashed there and decoded from there; a larger one is hashed
# and decoded from the disk, so that the memory the threads hold stays
# small.
IN_MEMORY = 8 << 20
# The content of a section that is read whole; a larger one's records are
# read from it in pieces, and it tells no story (as rifcat.open reads it).
MAX_CONTENT = DEFAULT_MAX_CONTENT
# What the files read and not yet written may hold in memory beyond the
# largest of them, about: the files are read ahead only while it is not
# reached.
MEMORY = 96 << 20
# Until a file is read, what it will hold is guessed from its size: a
# file's story and records are a few times its decoded content, which is a
# few times its size.
GUESS_PER_BYTE = 32
GUESS_LEAST = 64 << 10
# Files up to this size decode in a millisecond or so, less than the
# Python work around it: at most SMALL_AT_ONCE of them are read at once,
# for more threads would wait for the GIL, each other's and the writer's,
# longer than they work (800 files of 2 KB were indexed in 1.4 s on 15
# threads, in 0.8 s on 2).
SMALL_FILE = 256 << 10
SMALL_AT_ONCE = 2
# The database's page cache.
CACHE = 32 << 20
# The threads SQLite sorts on to make the tables' indexes (at most 8).
SORT_THREADS = 8
# Tells the writer that no more files come.
_END = object()
# Tells the writer to write what it holds, for memory is wanted.
_FLUSH = object()


# The files a folder's walk takes: support files, and exports kept as text.
WALKED = (".rif", ".rsc")
# The start of a file that holds no section, read to tell whether it is
# an export kept as text.
TEXT_HEAD = 64 << 10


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


def record_rows(section: Section) -> Iterator[tuple]:
    """A section's records as the records table holds them: (section,
    record, line, menu, key, value, verb, target, field_line, number,
    flags, comment, note), a row per field; a print's records have the
    menu that the section's name says it prints."""
    printed = None if section.name is None else _rifcat.printed_menu(section.name)
    for k, r in enumerate(section.records() or ()):
        menu = r.menu if r.menu is not None else printed
        flags = ",".join(r.flag_names)
        for (key, value), line in zip(r.fields, r.lines):
            yield (section.index, k + 1, r.line, menu, key, value, r.verb, r.target, line, r.index, flags,
                   r.comment, r.note)


def fact_rows(f: RifFile) -> list[tuple]:
    """A file's facts as the facts table holds them: (key, value, section,
    line)."""
    return [(key, fact.value, fact.section, fact.line) for key, fact in f.facts().items()]


def finding_rows(f: RifFile) -> tuple[list[tuple], list[tuple]]:
    """A file's findings as the findings table holds them: (finding,
    severity, title, detail, subject, total, section, line), at each one's
    first evidence; and every piece of their evidence as the
    finding_evidence table holds it: (finding, subject, place, section,
    line), `place` from 1 in the finding's order."""
    found = f.findings()
    findings: list[tuple] = [(x.id, x.severity, x.title, x.detail, x.subject, x.total,
                 *(x.evidence[0] if x.evidence else (None, None))) for x in found]
    evidence: list[tuple] = [(x.id, x.subject, k + 1, section, line)
                for x in found for k, (section, line) in enumerate(x.evidence)]
    return findings, evidence


def entry_rows(story: Story) -> Iterator[list[tuple]]:
    """The story's entries, a batch at a time, as the entries table holds
    them: (time, written, severity, topics, message, section, line)."""
    for first in range(0, story.size(), BATCH):
        values = story.entry_values(first, BATCH, 0, 0)
        yield [values[at + 2:at + 9] for at in range(0, len(values), 9)]


class DatabaseError(Exception):
    """A database that cannot be indexed into: the message says why, and
    what to do."""


def _check_schema(con: sqlite3.Connection, db: str) -> None:
    """Refuses a database that is not SQLite, or whose tables are of
    another version than SCHEMA_VERSION; marks a new one."""
    # In a transaction, so that two indexers making one database agree,
    # and a database is made whole or not at all.
    con.execute("BEGIN IMMEDIATE")
    try:
        version, = con.execute("PRAGMA user_version").fetchone()
        tables = {name for name, in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        if not tables:
            con.execute(f"PRAGMA user_version = {SCHEMA_VERSION}")
            for statement in SCHEMA.split(";"):
                if statement.strip():
                    con.execute(statement)
            tables = {"files"}
            version = SCHEMA_VERSION
    except BaseException:
        con.execute("ROLLBACK")
        raise
    con.execute("COMMIT")
    if version == SCHEMA_VERSION and "files" in tables:
        return
    if version > SCHEMA_VERSION:
        raise DatabaseError(f"{db}: its tables are of version {version}, which this rifcat.index "
                            f"({SCHEMA_VERSION}) does not know")
    if "files" not in tables:
        raise DatabaseError(f"{db}: not a database of rifcat.index")
    raise DatabaseError(f"{db}: its tables are of an older rifcat.index (version {version}); make it anew: "
                        f"rm {db} && python3 -m rifcat.index {db} PATH...")


def connect(db: str) -> sqlite3.Connection:
    """The database, its tables made if need be; another indexer's
    transaction is waited for. Raises DatabaseError for one that cannot
    be opened, is not SQLite, or is of another version."""
    # The indexer writes on a thread of its own, one thread at a time.
    # The statements that insert rows, of a few sizes for each table, are
    # kept prepared.
    try:
        con = sqlite3.connect(db, timeout=600, isolation_level=None, check_same_thread=False,
                              cached_statements=256)
        con.execute("PRAGMA journal_mode=WAL")
        _check_schema(con, db)
    except sqlite3.Error as e:
        raise DatabaseError(f"{db}: {e}") from None
    # In WAL mode, a commit need not wait for the disk: a crash can lose the
    # last files written, never leave half of one.
    con.execute("PRAGMA synchronous=NORMAL")
    # The indexes' pages that the rows go into stay in memory, within the
    # indexer's bound: SQLite's own 2 MiB are soon outgrown.
    con.execute(f"PRAGMA cache_size = -{CACHE >> 10}")
    con.executescript(SCHEMA)
    # Also made again here after a first index that was stopped.
    con.executescript(INDEXES)
    return con


def _make_indexes(con: sqlite3.Connection) -> None:
    """The tables' indexes, made over the rows written: SQLite sorts on
    threads of its own, and in pieces of its default cache, which is
    faster here than a larger one."""
    con.execute(f"PRAGMA threads = {SORT_THREADS}")
    con.execute("PRAGMA cache_size = -2000")
    con.executescript(INDEXES)
    con.execute(f"PRAGMA cache_size = -{CACHE >> 10}")
    con.execute("PRAGMA threads = 0")


def _drop_indexes(con: sqlite3.Connection) -> None:
    con.execute("BEGIN IMMEDIATE")
    for name in re.findall(r"CREATE INDEX IF NOT EXISTS (\w+)", INDEXES):
        con.execute(f"DROP INDEX IF EXISTS {name}")
    con.execute("COMMIT")


@functools.lru_cache(maxsize=None)
def _inserting(table: str, columns: int, rows: int) -> str:
    row = f"({', '.join('?' * columns)})"
    return f"INSERT INTO {table} VALUES {', '.join([row] * rows)}"


def _rows_per_statement(con: sqlite3.Connection, columns: int) -> int:
    """PER_STATEMENT, or fewer where SQLite takes fewer values in one
    statement (999 before 3.32)."""
    if hasattr(con, "getlimit"):
        limit = con.getlimit(sqlite3.SQLITE_LIMIT_VARIABLE_NUMBER)
    else:
        limit = 32766 if sqlite3.sqlite_version_info >= (3, 32) else 999
    return max(1, min(PER_STATEMENT, limit // columns))


class Inserting:
    """The rows of one table, gathered from the files of a group, their
    values one after another, and inserted PER_STATEMENT to a statement (or
    as many as SQLite takes); at flush(), the rest in statements of halving
    sizes, so that only a few statements differ."""

    def __init__(self, con: sqlite3.Connection, table: str, columns: int) -> None:
        self.con, self.table, self.columns = con, table, columns
        self.per = _rows_per_statement(con, columns)
        self.whole = self.per * columns
        self.values: list = []

    def add(self, values: tuple) -> None:
        """Takes the values of whole rows, one after another."""
        if not self.values and len(values) == self.whole:
            self.con.execute(_inserting(self.table, self.columns, self.per), values)
            return
        self.values.extend(values)
        while len(self.values) >= self.whole:
            self._insert(self.per)

    def add_rows(self, rows: Iterable[tuple]) -> None:
        for row in rows:
            self.values.extend(row)
            if len(self.values) >= self.whole:
                self._insert(self.per)

    def add_from(self, count: int, values_of) -> None:
        """Takes `count` rows, whose values `values_of(first, n)` gives for
        rows [first, first + n)."""
        for at in range(0, count, self.per):
            self.add(values_of(at, min(self.per, count - at)))

    def flush(self) -> None:
        size = self.per
        while self.values:
            while len(self.values) < size * self.columns:
                size //= 2
            self._insert(size)

    def _insert(self, rows: int) -> None:
        n = rows * self.columns
        self.con.execute(_inserting(self.table, self.columns, rows), self.values[:n])
        del self.values[:n]


# What each batch of rows is inserted into, and its width.
RECORDS = tables.inserted("records", rowid=True)
ENTRIES = tables.inserted("entries", rowid=True)
FILES = tables.inserted("files", leaving=("router_id",))  # linked later


def store(con: sqlite3.Connection, reads: list[Read]) -> None:
    """Replaces what the database holds of each file of `reads`, with its
    story, in one transaction: whole files only, however it is stopped."""
    con.execute("BEGIN IMMEDIATE")
    try:
        _write(con, reads)
        con.execute("COMMIT")
    except BaseException:
        con.execute("ROLLBACK")
        raise


def _next_rowid(con: sqlite3.Connection, table: str) -> int:
    return con.execute(f"SELECT coalesce(max(rowid), 0) FROM {table}").fetchone()[0] + 1


def _write(con: sqlite3.Connection, reads: list[Read]) -> None:
    """What the database holds of the files of `reads`, replaced (inside the
    caller's transaction). The rows of all of them go into each table
    together, many to a statement."""
    files = list(zip(_add_files(con, reads), reads))
    records = Inserting(con, *RECORDS)
    rowid = _next_rowid(con, "records")
    for file_id, r in files:
        rowid = _records(records, r, file_id, rowid)
    records.flush()
    _write_story(con, files)


def store_stream(con: sqlite3.Connection, r: Read) -> None:
    """Replaces what the database holds of a streamed file in one
    transaction, its records written as they are read; one that could not
    be read to its end is stored as it failed."""
    con.execute("BEGIN IMMEDIATE")
    try:
        file_id, = _add_files(con, [r])
        records = Inserting(con, *RECORDS)
        _records(records, r, file_id, _next_rowid(con, "records"))
        records.flush()
        if r.error is None:
            con.execute("UPDATE files SET clock = ? WHERE id = ?", (r.clock, file_id))
            _write_story(con, [(file_id, r)])
    except BaseException:
        r.abandoned = True
        con.execute("ROLLBACK")
        raise
    if r.error is None:
        con.execute("COMMIT")
        return
    con.execute("ROLLBACK")
    r.parts = []  # taken to its end
    store(con, [r])


def _add_files(con: sqlite3.Connection, reads: list[Read]) -> range:
    """The files of `reads` in the files table, in place of what it held of
    them; their ids."""
    now = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
    paths = [r.path for r in reads]
    per = _rows_per_statement(con, 1)
    for at in range(0, len(paths), per):
        some = paths[at:at + per]
        for old, in con.execute(f"SELECT id FROM files WHERE path IN ({', '.join('?' * len(some))})", some).fetchall():
            remove(con, old)
    first = _next_rowid(con, "files")
    ids = range(first, first + len(reads))
    files = Inserting(con, *FILES)
    files.add_rows((i, r.path, r.size, r.mtime, r.sha256, r.clock, now, r.error, int(r.truncated), r.router_key)
                   for i, r in zip(ids, reads))
    files.flush()
    return ids


def _write_story(con: sqlite3.Connection, files: list[tuple[int, Read]]) -> None:
    """The sections, facts, findings and entries of each (file id, read)."""
    for table, part in (("sections", "sections"), ("facts", "facts"), ("findings", "findings"),
                        ("finding_evidence", "evidence")):
        rows = Inserting(con, *tables.inserted(table))
        rows.add_rows((file_id, *x) for file_id, r in files for x in getattr(r, part))
        rows.flush()
    entries = Inserting(con, *ENTRIES)
    start = rowid = _next_rowid(con, "entries")
    for file_id, r in files:
        story = r.story
        if story is None:
            continue
        entries.add_from(story.size(), lambda at, n, s=story, f=file_id, first=rowid: s.entry_values(at, n, f, first + at))
        rowid += story.size()
    entries.flush()
    # The messages' full-text index, from the rows just written: so the
    # messages are not handed over twice.
    con.execute("INSERT INTO messages(rowid, message) SELECT rowid, message FROM entries WHERE rowid >= ?", (start,))


def _records(records: Inserting, r: Read, file_id: int, rowid: int) -> int:
    """Adds the records of `r` from `rowid` on; the rowid after them."""
    for part in r.record_parts():
        if isinstance(part, list):
            # Those of a section too large to read whole come as rows.
            records.add_rows((rowid + k, file_id, *row) for k, row in enumerate(part))
            rowid += len(part)
            continue
        records.add_from(len(part), lambda at, n: part.values(at, n, file_id, rowid + at))
        rowid += len(part)
    return rowid


def remove(con: sqlite3.Connection, file_id: int) -> None:
    """Everything held of file `file_id` (inside the caller's transaction)."""
    # A contentless full-text table forgets a row when told its text.
    con.execute("INSERT INTO messages(messages, rowid, message) "
                "SELECT 'delete', rowid, message FROM entries WHERE file_id = ?", (file_id,))
    for table in ("entries", "facts", "sections", "records", "findings", "finding_evidence"):
        con.execute(f"DELETE FROM {table} WHERE file_id = ?", (file_id,))
    for table in ("record_changes", "compared"):
        con.execute(f"DELETE FROM {table} WHERE before_file = ? OR after_file = ?", (file_id, file_id))
    con.execute("DELETE FROM files WHERE id = ?", (file_id,))


def touch(con: sqlite3.Connection, path: str, size: int, mtime: float) -> None:
    """A file whose bytes did not change, though its size or time did."""
    con.execute("UPDATE files SET size = ?, mtime = ? WHERE path = ?", (size, mtime, path))


# The routers, from the files' keys: a row a key, its values those of its
# latest file (by clock) that shows them, the model the `model` fact else
# `board-name`; each file linked to its router.
ROUTERS = """
INSERT OR IGNORE INTO routers(key, files) SELECT DISTINCT router_key, 0 FROM files WHERE router_key IS NOT NULL;
DELETE FROM routers WHERE key NOT IN (SELECT router_key FROM files WHERE router_key IS NOT NULL);
UPDATE files SET router_id = (SELECT router_id FROM routers WHERE key = files.router_key);
UPDATE routers SET
  files = (SELECT count(*) FROM files WHERE router_id = routers.router_id),
  first_clock = (SELECT min(clock) FROM files WHERE router_id = routers.router_id),
  last_clock = (SELECT max(clock) FROM files WHERE router_id = routers.router_id),
  identity = (SELECT value FROM facts JOIN files ON files.id = file_id
              WHERE router_id = routers.router_id AND key = 'identity' ORDER BY clock DESC LIMIT 1),
  model = coalesce((SELECT value FROM facts JOIN files ON files.id = file_id
                    WHERE router_id = routers.router_id AND key = 'model' ORDER BY clock DESC LIMIT 1),
                   (SELECT value FROM facts JOIN files ON files.id = file_id
                    WHERE router_id = routers.router_id AND key = 'board-name' ORDER BY clock DESC LIMIT 1)),
  serial = (SELECT value FROM facts JOIN files ON files.id = file_id
            WHERE router_id = routers.router_id AND key = 'serial-number' ORDER BY clock DESC LIMIT 1),
  software_id = (SELECT value FROM facts JOIN files ON files.id = file_id
                 WHERE router_id = routers.router_id AND key = 'software-id' ORDER BY clock DESC LIMIT 1);
"""


# A section's records are compared between two files of a router only up
# to this many fields on either side: the comparison holds them all.
COMPARED_FIELDS = 500_000


def update_routers(con: sqlite3.Connection) -> None:
    """The routers table made to hold the files' routers, and the records
    compared between each two of a router's files next to each other by
    clock, in a transaction."""
    con.execute("BEGIN IMMEDIATE")
    try:
        for statement in ROUTERS.split(";"):
            if statement.strip():
                con.execute(statement)
        _compare_pairs(con)
        con.execute("COMMIT")
    except BaseException:
        con.execute("ROLLBACK")
        raise


def _compare_pairs(con: sqlite3.Connection) -> None:
    """The record changes of each pair of files next to each other, those
    of pairs no longer next to each other forgotten (inside the caller's
    transaction)."""
    pairs = {(b, a, r) for r, b, a in con.execute(
        "SELECT router_id, before_file, after_file FROM file_pairs WHERE before_file IS NOT NULL")}
    wanted = {(b, a) for b, a, _ in pairs}
    done = set(con.execute("SELECT before_file, after_file FROM compared"))
    for before, after in done - wanted:
        con.execute("DELETE FROM compared WHERE before_file = ? AND after_file = ?", (before, after))
        con.execute("DELETE FROM record_changes WHERE before_file = ? AND after_file = ?", (before, after))
    for before, after, router in sorted(pairs):
        if (before, after) in done:
            continue
        rows: list[tuple] = []
        for section_before, section_after in _matched_sections(con, before, after):
            a, exported_a = _index_records(con, before, section_before)
            b, exported_b = _index_records(con, after, section_after)
            if a is None or b is None or (not a and not b):
                continue
            for kind, identity, fields in _rifcat.record_changes(exported_a or exported_b, a, b):
                if kind != "changed":
                    rows.append((router, before, after, section_after, f"record {kind}", identity, "", None, None))
                for key, was, now in fields:
                    rows.append((router, before, after, section_after, "record changed", identity, key, was, now))
        con.executemany(_inserting(*tables.inserted("record_changes"), 1), rows)
        con.execute(_inserting(*tables.inserted("compared"), 1), (before, after))


def _matched_sections(con: sqlite3.Connection, before: int, after: int) -> list[tuple[int, int]]:
    """The sections of two files that hold the same output: by name, the
    first of a name with the first, and so on."""
    def named(file_id: int) -> dict:
        out: dict = collections.defaultdict(list)
        for section, name in con.execute("SELECT section, name FROM sections WHERE file_id = ? AND error IS NULL "
                                         "ORDER BY section", (file_id,)):
            out[name].append(section)
        return out

    a, b = named(before), named(after)
    return [(x, y) for name in a if name in b for x, y in zip(a[name], b[name])]


def _index_records(con: sqlite3.Connection, file_id: int, section: int) -> tuple[Optional[list], bool]:
    """A section's records as the index holds them, as record_changes takes
    them, and whether they are an export's; None for too many."""
    count, = con.execute("SELECT count(*) FROM records WHERE file_id = ? AND section = ?",
                         (file_id, section)).fetchone()
    if count > COMPARED_FIELDS:
        return None, False
    records: list = []
    exported = False
    last = None
    for record, line, number, flags, comment, note, menu, verb, target, key, value in con.execute(
            "SELECT record, line, number, flags, comment, note, menu, verb, target, key, value FROM records "
            "WHERE file_id = ? AND section = ? ORDER BY rowid", (file_id, section)):
        if record != last:
            records.append((line, number, flags, comment, note, menu, verb, target, []))
            exported = exported or verb is not None
            last = record
        records[-1][8].append((key, value))
    return records, exported


def prune(con: sqlite3.Connection) -> int:
    """Removes the files that are no longer there; how many."""
    gone = [(i, p) for i, p in con.execute("SELECT id, path FROM files") if not os.path.exists(p)]
    for file_id, _ in gone:
        con.execute("BEGIN IMMEDIATE")
        remove(con, file_id)
        con.execute("COMMIT")
    return len(gone)


class Progress:
    """Files stored of the total and the rate, and what is done once the
    last is read, on a terminal; nothing elsewhere until the summary. The
    writer's thread and the reading one both tell it."""

    def __init__(self, total: int, out=sys.stderr) -> None:
        self.total, self.done, self.out = total, 0, out
        self.start = time.monotonic()
        self.live = out.isatty()
        self.doing = ""
        self.shown = 0  # the length of the line on the terminal
        self.lock = threading.Lock()

    def stored(self, files: int = 1) -> None:
        with self.lock:
            self.done += files
            self._show()

    def phase(self, doing: str) -> None:
        """What is done now that every file is read: "writing", "making
        indexes"."""
        with self.lock:
            self.doing = doing
            self._show()

    def _show(self) -> None:
        if not self.live:
            return
        rate = self.done / max(time.monotonic() - self.start, 1e-9)
        width = 30
        filled = width * self.done // max(self.total, 1)
        line = (f"[{'#' * filled}{'.' * (width - filled)}] {self.done}/{self.total} files stored, "
                f"{rate:.1f} a second" + (f", {self.doing}" if self.doing else ""))
        # Blanks over what a longer line left.
        self.out.write("\r" + line + " " * max(self.shown - len(line), 0))
        self.shown = len(line)
        self.out.flush()

    def end(self) -> None:
        if self.live and self.shown:
            self.out.write("\n")
            self.out.flush()


def index(db: str, paths: Iterable[str], do_prune: bool = False, threads: Optional[int] = None,
          out=sys.stderr) -> int:
    """Indexes the files under `paths` into `db`; returns the exit status."""
    # One indexer at a time: another waits its turn, then finds the files
    # stored (two that shared the work each waited for the other's every
    # transaction, and took eight times as long). The lock is a file of its
    # own beside the database, DB.lock: closing a descriptor of the
    # database itself would drop SQLite's own locks on it.
    try:
        lock = os.open(db + ".lock", os.O_RDWR | os.O_CREAT | os.O_CLOEXEC, 0o644)
    except OSError as e:
        raise DatabaseError(f"{db}: unable to open database file ({e.strerror or e})") from None
    try:
        fcntl.flock(lock, fcntl.LOCK_EX)
        con = connect(db)
        status = _index(con, db, paths, do_prune, threads, out)
        # Closed only here: when the indexing is stopped, the writer's
        # thread may still be using it, and what it did not commit is
        # rolled back as the process ends.
        con.close()
        return status
    finally:
        os.close(lock)


def _index(con: sqlite3.Connection, db: str, paths: Iterable[str], do_prune: bool, threads: Optional[int],
           out) -> int:
    files = list(dict.fromkeys(rif_files(paths)))
    known = {p: (s, m, h, e) for p, s, m, h, e in con.execute("SELECT path, size, mtime, sha256, error FROM files")}
    # A first index makes the tables' indexes at its end, even of one file:
    # a large one writes millions of rows.
    bulk = not known and bool(files)
    if bulk:
        _drop_indexes(con)
    progress = Progress(len(files), out)
    skipped = rehashed = 0
    failed: list[tuple[str, str]] = []
    sections_failed = [0]

    def unchanged(path: str) -> Union[Literal[True], Read, os.stat_result]:
        """True for a file that need not be read, its stat for one to look
        at, what to store for one that cannot be. Here, on the thread that
        hands the files out, so that a set that did not change costs no
        more than a stat a file."""
        nonlocal skipped
        try:
            st = os.stat(path)
        except OSError as e:
            r = Read(path, 0, 0.0, "")
            r.error = e.strerror or str(e)
            return r
        had = known.get(path)
        # One that failed is tried again, whether or not it changed.
        if had is not None and had[0] == st.st_size and had[1] == st.st_mtime and had[3] is None:
            skipped += 1
            return True
        return st

    def prepare(path: str, st: os.stat_result, hand_on) -> Union[Read, tuple[str, int, float]]:
        """Its path, size and time for a file whose bytes did not change,
        what to store otherwise (a large one given to `hand_on` while it is
        read)."""
        nonlocal rehashed
        had = known.get(path)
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
            rehashed += 1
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

    # The files read go to a thread of their own to be written, so that the
    # reading goes on while the database is written. Files are read ahead,
    # a file a thread at most, only while what the files read and not yet
    # written hold beyond the largest of them stays within MEMORY; so memory
    # does not grow with the number of files, nor with the threads.
    ahead = threads or os.cpu_count() or 2
    budget = Budget(MEMORY)
    group = Group(con, failed, budget, progress, sections_failed)
    waiting: queue.Queue = queue.Queue()
    written: list[int] = []
    broken: list[BaseException] = []

    def write() -> None:
        ended = False
        r = None
        try:
            while (r := waiting.get()) is not _END:
                if r is _FLUSH:
                    group.flush()
                else:
                    written.append(group.add(r))
            ended = True
            group.flush()
        except BaseException as e:  # handed to the thread that reads
            broken.append(e)
            budget.close()
            # What waits is not written; the reading threads must not block,
            # nor those that stream.
            while not ended:
                if isinstance(r, Read):
                    r.abandoned = True
                ended = (r := waiting.get()) is _END

    def read(path: str, look: os.stat_result, guess: int) -> Union[Read, tuple[str, int, float]]:
        def hand_on(r: Read) -> None:
            # The writer gives back what was taken once it has written it.
            r.cost = guess
            waiting.put(r)

        handed = False
        try:
            r = prepare(path, look, hand_on)
            handed = isinstance(r, Read) and r.handed
        except BaseException:
            if not handed:
                budget.give(guess)
            raise
        if handed:
            return r
        # What it holds, known now, for the guess.
        if isinstance(r, Read):
            r.cost = max(r.held(), 1)
        budget.swap(guess, r.cost if isinstance(r, Read) else 0)
        return r

    writer = threading.Thread(target=write, name="rifcat.index writer", daemon=True)
    writer.start()
    try:
        with concurrent.futures.ThreadPoolExecutor(ahead) as pool:
            pending: collections.deque[tuple[concurrent.futures.Future, bool]] = collections.deque()

            small = 0

            def hand_on() -> None:
                nonlocal small
                future, was_small = pending.popleft()
                small -= was_small
                r = future.result()
                if not (isinstance(r, Read) and r.handed):
                    waiting.put(r)

            for path in files:
                if broken:
                    break
                look = unchanged(path)
                if look is True:
                    progress.stored()
                    continue
                if isinstance(look, Read):
                    waiting.put(look)
                    continue
                guess = max(GUESS_LEAST, look.st_size * GUESS_PER_BYTE)
                # Room is made by handing on what was read, to be written;
                # once all is handed on, by the writer writing what it holds.
                while not budget.take(guess):
                    if not pending:
                        waiting.put(_FLUSH)
                        budget.take(guess, wait=True)
                        break
                    hand_on()
                # Small files, whose decoding is short, are read on only a
                # few threads: more would spend their time handing the GIL
                # to each other.
                is_small = look.st_size <= SMALL_FILE
                while is_small and small >= SMALL_AT_ONCE:
                    hand_on()
                small += is_small
                pending.append((pool.submit(read, path, look, guess), is_small))
                while len(pending) >= ahead or (pending and pending[0][0].done()):
                    hand_on()
            while pending:
                hand_on()
    finally:
        waiting.put(_END)
    progress.phase("writing")
    writer.join()
    if broken:
        # The tables' indexes, if dropped, are made by the next indexer.
        raise broken[0]
    if bulk:
        progress.phase("making indexes")
        _make_indexes(con)
    stored = sum(written)
    progress.end()
    pruned = prune(con) if do_prune else 0
    # The routers follow the files, when any was stored or removed, or a
    # run that was stopped left files unlinked.
    if stored or pruned or bulk or con.execute(
            "SELECT 1 FROM files WHERE router_key IS NOT NULL AND router_id IS NULL LIMIT 1").fetchone():
        update_routers(con)
    summary = (f"{len(files)} files: {stored} read, {rehashed} unchanged after hashing, {skipped} skipped, "
               f"{len(failed)} failed, {sections_failed[0]} sections failed" +
               (f", {pruned} pruned" if do_prune else ""))
    print(summary, file=out)
    for path, error in failed:
        print(f"{path}: {error}", file=out)
    return 1 if failed else 0


class Budget:
    """The memory that the files read and not yet written may hold, taken
    before a file is read and given back once it is written: what they hold
    beyond the largest of them stays within the limit. So a file however
    large is read, and the next is read while it is written, if the rest
    fits."""

    def __init__(self, limit: int) -> None:
        self.limit, self.closed = limit, False
        self.held: list[int] = []
        self.changed = threading.Condition()

    def take(self, size: int, wait: bool = False) -> bool:
        """Takes `size` if it fits; with `wait`, waits for it to. Whether it
        was taken."""
        with self.changed:
            if wait:
                self.changed.wait_for(lambda: self._fits(size) or self.closed)
            if self._fits(size) or self.closed:
                self.held.append(size)
                return True
            return False

    def _fits(self, size: int) -> bool:
        return not self.held or sum(self.held) + size - max(size, *self.held) <= self.limit

    def swap(self, guessed: int, size: int) -> None:
        """What was taken as `guessed` is now `size` (0: given back)."""
        with self.changed:
            self.held.remove(guessed)
            if size:
                self.held.append(size)
            self.changed.notify_all()

    def give(self, size: int) -> None:
        if size:
            self.swap(size, 0)

    def close(self) -> None:
        """Lets every taker on: the writer has stopped."""
        with self.changed:
            self.closed = True
            self.changed.notify_all()


class Group:
    """The files read, written a few at a time in one transaction: small
    files together, so that a commit is not paid for each, a large one
    alone; the rows held wait for at most GROUP_ROWS of them."""

    def __init__(self, con: sqlite3.Connection, failed: list, budget: Budget, progress: Progress,
                 sections_failed: list[int]) -> None:
        self.con, self.failed, self.budget = con, failed, budget
        self.progress, self.sections_failed = progress, sections_failed
        self.reads: list[Read] = []
        self.rows = 0

    def add(self, r: Union[None, Read, tuple[str, int, float]]) -> int:
        """Takes what prepare() gave; 1 for a file read."""
        if r is None:
            return 0
        if isinstance(r, tuple):
            touch(self.con, *r)
            self.progress.stored()
            return 0
        if r.handed:
            # Streamed: alone in its transaction, written as it is read.
            self.flush()
            store_stream(self.con, r)
            if r.error is not None:
                self.failed.append((r.path, r.error))
            self.sections_failed[0] += r.sections_failed()
            self.budget.give(r.cost)
            self.progress.stored()
            return 1
        self.reads.append(r)
        self.rows += r.rows()
        if r.error is not None:
            self.failed.append((r.path, r.error))
        if self.rows >= GROUP_ROWS or len(self.reads) >= GROUP_FILES:
            self.flush()
        return 1

    def flush(self) -> None:
        if self.reads:
            store(self.con, self.reads)
            reads, self.reads, self.rows = self.reads, [], 0
            for r in reads:
                self.sections_failed[0] += r.sections_failed()
                self.budget.give(r.cost)
            self.progress.stored(len(reads))


def _said(value: Optional[str]) -> str:
    return "(none)" if value is None else json.dumps(value, ensure_ascii=False)


def changes_text(con: sqlite3.Connection, router: Optional[str] = None) -> Optional[str]:
    """What changed on each router (or on `router`: its router_id, its key,
    its serial number or its identity) between each two of its files in
    the order of their clocks, as text; None when no router is `router`."""
    routers = con.execute("SELECT router_id, key, identity, model FROM routers ORDER BY router_id").fetchall()
    if router is not None:
        routers = [r for r in routers if router in (str(r[0]), r[1], r[2])
                   or r[1] in (f"serial {router}", f"software-id {router}")]
        if not routers:
            return None
    out = []
    for router_id, key, identity, model in routers:
        out.append(f"router {router_id}: {key}" + (f" ({identity})" if identity and "identity" not in key else ""))
        pairs = con.execute(
            "SELECT p.before_file, p.after_file, b.clock, a.clock, b.path, a.path FROM file_pairs p "
            "JOIN files b ON b.id = p.before_file JOIN files a ON a.id = p.after_file "
            "WHERE p.router_id = ? ORDER BY a.clock, a.id", (router_id,)).fetchall()
        if not pairs:
            out.append("  one file: nothing to compare")
        for before, after, before_clock, after_clock, before_path, after_path in pairs:
            out.append(f"  {before_clock} -> {after_clock}: {before_path} -> {after_path}")
            rows = con.execute("SELECT change, what, subject, before, after FROM changes "
                               "WHERE before_file = ? AND after_file = ? ORDER BY change LIKE 'record%', change, "
                               "what, subject", (before, after)).fetchall()
            for change, what, subject, was, now in rows:
                if change == "version":
                    out.append(f"    version: {was} -> {now}")
                elif change in ("record added", "record removed") and not subject:
                    out.append(f"    {change}: {what}")
                elif change == "record changed":
                    out.append(f"    {change}: {what}: {subject}: {_said(was)} -> {_said(now)}")
                else:
                    about = what + (f" [{subject}]" if subject else "")
                    out.append(f"    {change}: {about}: {now if now is not None else was}")
            if not rows:
                out.append("    nothing changed")
    return "\n".join(out) + ("\n" if out else "")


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


if __name__ == "__main__":
    sys.exit(main())
