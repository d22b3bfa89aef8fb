"""The files read, written into the database: a few in a transaction
(Group), the rows of all of them into each table together, many to a
statement; a large file alone, its records written while it is read."""

from __future__ import annotations

import datetime
import sqlite3
from typing import Union

from .. import tables
from .database import Inserting, next_rowid, remove, rows_per_statement, touch, transaction
from .memory import Budget
from .progress import Progress
from .reading import Read

# Files go into the database together, in one transaction, up to this many
# of them or of their rows.
GROUP_FILES = 64
GROUP_ROWS = 50000

# What each batch of rows is inserted into, and its width.
RECORDS = tables.inserted("records", rowid=True)
ENTRIES = tables.inserted("entries", rowid=True)
FILES = tables.inserted("files", leaving=("router_id",))  # linked later


def store(con: sqlite3.Connection, reads: list[Read]) -> None:
    """Replaces what the database holds of each file of `reads`, with its
    story, in one transaction: whole files only, however it is stopped."""
    with transaction(con):
        _write(con, reads)


def _write(con: sqlite3.Connection, reads: list[Read]) -> None:
    """What the database holds of the files of `reads`, replaced (inside the
    caller's transaction). The rows of all of them go into each table
    together, many to a statement."""
    files = list(zip(_add_files(con, reads), reads))
    records = Inserting(con, *RECORDS)
    rowid = next_rowid(con, "records")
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
        _records(records, r, file_id, next_rowid(con, "records"))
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
    per = rows_per_statement(con, 1)
    for at in range(0, len(paths), per):
        some = paths[at:at + per]
        for old, in con.execute(f"SELECT id FROM files WHERE path IN ({', '.join('?' * len(some))})", some).fetchall():
            remove(con, old)
    first = next_rowid(con, "files")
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
    start = rowid = next_rowid(con, "entries")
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
