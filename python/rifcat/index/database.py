"""The index's database: its tables (rifcat.tables) made or refused by
their version, its indexes, the rows inserted many to a statement, and
what is removed or touched of a file."""

from __future__ import annotations

import contextlib
import functools
import os
import re
import sqlite3
from typing import Iterable, Iterator

from .. import tables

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

# Rows go into a table this many to a statement: SQLite steps once for
# them all, and the writer gives the GIL up once for them. With the reading
# threads waiting for the GIL, giving it up once a row cost the writer most
# of its time; binding the values of many rows at once is faster too.
PER_STATEMENT = 1024
# The database's page cache.
CACHE = 32 << 20
# The threads SQLite sorts on to make the tables' indexes (at most 8).
SORT_THREADS = 8


class DatabaseError(Exception):
    """A database that cannot be indexed into: the message says why, and
    what to do."""


@contextlib.contextmanager
def transaction(con: sqlite3.Connection) -> Iterator[None]:
    """One transaction, taken at once so that another indexer waits for it:
    committed if what it holds ends, rolled back if it raises."""
    con.execute("BEGIN IMMEDIATE")
    try:
        yield
        con.execute("COMMIT")
    except BaseException:
        con.execute("ROLLBACK")
        raise


def _check_schema(con: sqlite3.Connection, db: str) -> None:
    """Refuses a database that is not SQLite, or whose tables are of
    another version than SCHEMA_VERSION; marks a new one."""
    # In a transaction, so that two indexers making one database agree,
    # and a database is made whole or not at all.
    with transaction(con):
        version, = con.execute("PRAGMA user_version").fetchone()
        tables = {name for name, in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'")}
        if not tables:
            con.execute(f"PRAGMA user_version = {SCHEMA_VERSION}")
            for statement in SCHEMA.split(";"):
                if statement.strip():
                    con.execute(statement)
            tables = {"files"}
            version = SCHEMA_VERSION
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


def make_indexes(con: sqlite3.Connection) -> None:
    """The tables' indexes, made over the rows written: SQLite sorts on
    threads of its own, and in pieces of its default cache, which is
    faster here than a larger one."""
    con.execute(f"PRAGMA threads = {SORT_THREADS}")
    con.execute("PRAGMA cache_size = -2000")
    con.executescript(INDEXES)
    con.execute(f"PRAGMA cache_size = -{CACHE >> 10}")
    con.execute("PRAGMA threads = 0")


def drop_indexes(con: sqlite3.Connection) -> None:
    """The tables' indexes dropped, for a first index to make at its end."""
    with transaction(con):
        for name in re.findall(r"CREATE INDEX IF NOT EXISTS (\w+)", INDEXES):
            con.execute(f"DROP INDEX IF EXISTS {name}")


@functools.lru_cache(maxsize=None)
def inserting(table: str, columns: int, rows: int) -> str:
    """The statement that inserts `rows` rows of `columns` values into
    `table`: each size made once."""
    row = f"({', '.join('?' * columns)})"
    return f"INSERT INTO {table} VALUES {', '.join([row] * rows)}"


def rows_per_statement(con: sqlite3.Connection, columns: int) -> int:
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
        self.per = rows_per_statement(con, columns)
        self.whole = self.per * columns
        self.values: list = []

    def add(self, values: tuple) -> None:
        """Takes the values of whole rows, one after another."""
        if not self.values and len(values) == self.whole:
            self.con.execute(inserting(self.table, self.columns, self.per), values)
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
        self.con.execute(inserting(self.table, self.columns, rows), self.values[:n])
        del self.values[:n]


def next_rowid(con: sqlite3.Connection, table: str) -> int:
    """The rowid that a row added to `table` next takes."""
    return con.execute(f"SELECT coalesce(max(rowid), 0) FROM {table}").fetchone()[0] + 1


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


def prune(con: sqlite3.Connection) -> int:
    """Removes the files that are no longer there; how many."""
    gone = [(i, p) for i, p in con.execute("SELECT id, path FROM files") if not os.path.exists(p)]
    for file_id, _ in gone:
        with transaction(con):
            remove(con, file_id)
    return len(gone)
