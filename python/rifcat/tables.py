"""The index's tables, each column written once: the tables' SQL, the
columns that the index's statements insert, and the columns of
``rifcat.dask``'s frames are made from ``TABLES``.

The entries' messages have a full-text index of their own, ``messages``,
and the tables two views, ``file_pairs`` and ``changes``: the schema
(``SCHEMA``) holds them too.
"""

from __future__ import annotations

from typing import NamedTuple, Optional

__all__ = ["Column", "SCHEMA", "TABLES", "frame_columns", "inserted"]


class Column(NamedTuple):
    """A column of a table."""

    name: str
    sql: str
    """Its SQL type, and its constraints."""
    frame: Optional[str] = None
    """Its type in a frame of ``rifcat.dask``: by default, pandas' integers
    (which hold a missing value) for an INTEGER, objects for the rest."""


def _c(name: str, sql: str = "TEXT", frame: Optional[str] = None) -> Column:
    return Column(name, sql, frame)


_INT = "INTEGER NOT NULL"
_TEXT = "TEXT NOT NULL"

#: Every table's columns, in order.
TABLES: dict[str, tuple[Column, ...]] = {
    "files": (
        _c("id", "INTEGER PRIMARY KEY"), _c("path", "TEXT NOT NULL UNIQUE"), _c("size", _INT),
        _c("mtime", "REAL NOT NULL"), _c("sha256", _TEXT), _c("clock"), _c("indexed_at", _TEXT), _c("error"),
        _c("truncated", _INT), _c("router_key"), _c("router_id", "INTEGER")),
    "routers": (
        _c("router_id", "INTEGER PRIMARY KEY"), _c("key", "TEXT NOT NULL UNIQUE"), _c("identity"), _c("model"),
        _c("serial"), _c("software_id"), _c("first_clock"), _c("last_clock"), _c("files", _INT)),
    "sections": (
        _c("file_id", _INT), _c("section", _INT), _c("name"), _c("size", _INT), _c("error")),
    "facts": (
        _c("file_id", _INT), _c("key", _TEXT), _c("value", _TEXT), _c("section", _INT), _c("line", _INT)),
    "entries": (
        _c("file_id", _INT), _c("time", frame="datetime64[ns]"), _c("written", _TEXT), _c("severity", _TEXT),
        _c("topics", _TEXT), _c("message", _TEXT), _c("section", _INT), _c("line", _INT)),
    "records": (
        _c("file_id", _INT), _c("section", _INT), _c("record", _INT), _c("line", _INT), _c("menu"),
        _c("key", _TEXT), _c("value"), _c("verb"), _c("target"), _c("field_line", _INT), _c("number", "INTEGER"),
        _c("flags", _TEXT), _c("comment"), _c("note")),
    "findings": (
        _c("file_id", _INT), _c("finding", _TEXT), _c("severity", _TEXT), _c("title", _TEXT), _c("detail", _TEXT),
        _c("subject", _TEXT), _c("total", _INT), _c("section", "INTEGER"), _c("line", "INTEGER")),
    "record_changes": (
        _c("router_id", _INT), _c("before_file", _INT), _c("after_file", _INT), _c("section", _INT),
        _c("change", _TEXT), _c("what", _TEXT), _c("key", _TEXT), _c("before"), _c("after")),
    "compared": (_c("before_file", _INT), _c("after_file", _INT)),
    "finding_evidence": (
        _c("file_id", _INT), _c("finding", _TEXT), _c("subject", _TEXT), _c("place", _INT), _c("section", _INT),
        _c("line", _INT)),
}

_VIEWS = """
CREATE VIRTUAL TABLE IF NOT EXISTS messages USING fts5(message, content='');
CREATE VIEW IF NOT EXISTS file_pairs AS
  SELECT a.router_id, (SELECT b.id FROM files b WHERE b.router_id = a.router_id
                       AND (b.clock < a.clock OR (b.clock IS a.clock AND b.id < a.id))
                       ORDER BY b.clock DESC, b.id DESC LIMIT 1) AS before_file, a.id AS after_file
  FROM files a WHERE a.router_id IS NOT NULL AND a.clock IS NOT NULL;
CREATE VIEW IF NOT EXISTS changes AS
  SELECT p.router_id, p.before_file, p.after_file, 'finding new' AS change, f.finding AS what,
         f.subject AS subject, NULL AS before, f.title AS after
  FROM file_pairs p JOIN findings f ON f.file_id = p.after_file
  WHERE p.before_file IS NOT NULL AND NOT EXISTS (
    SELECT 1 FROM findings g WHERE g.file_id = p.before_file AND g.finding = f.finding AND g.subject = f.subject)
  UNION ALL
  SELECT p.router_id, p.before_file, p.after_file, 'finding gone', f.finding, f.subject, f.title, NULL
  FROM file_pairs p JOIN findings f ON f.file_id = p.before_file
  WHERE NOT EXISTS (
    SELECT 1 FROM findings g WHERE g.file_id = p.after_file AND g.finding = f.finding AND g.subject = f.subject)
  UNION ALL
  SELECT p.router_id, p.before_file, p.after_file, 'version', 'version', '', b.value, a.value
  FROM file_pairs p JOIN facts b ON b.file_id = p.before_file AND b.key = 'version'
  JOIN facts a ON a.file_id = p.after_file AND a.key = 'version'
  WHERE (CASE WHEN instr(a.value, ' (') > 0 THEN substr(a.value, 1, instr(a.value, ' (') - 1) ELSE a.value END)
     <> (CASE WHEN instr(b.value, ' (') > 0 THEN substr(b.value, 1, instr(b.value, ' (') - 1) ELSE b.value END)
  UNION ALL
  SELECT router_id, before_file, after_file, change, what, key, before, after FROM record_changes;
"""


def _create(table: str) -> str:
    columns = ", ".join(f"{c.name} {c.sql}" for c in TABLES[table])
    return f"CREATE TABLE IF NOT EXISTS {table}({columns});\n"


#: The tables, the messages' full-text index and the views.
SCHEMA = "".join(_create(t) for t in TABLES) + _VIEWS


def inserted(table: str, rowid: bool = False, leaving: tuple[str, ...] = ()) -> tuple[str, int]:
    """What the index's statements insert into `table`: ``table(a, b, …)``
    and how many values a row has; with its ``rowid`` first, and less the
    columns `leaving` that are filled in later."""
    names = (["rowid"] if rowid else []) + [c.name for c in TABLES[table] if c.name not in leaving]
    return f"{table}({', '.join(names)})", len(names)


def frame_columns(table: str) -> list[tuple[str, str]]:
    """The columns of ``rifcat.dask``'s frame of `table`: ``path`` in place
    of ``file_id``, then each column with its type."""
    def frame_type(c: Column) -> str:
        if c.frame is not None:
            return c.frame
        return "Int64" if c.sql.startswith("INTEGER") else "object"

    return [("path", "object")] + [(c.name, frame_type(c)) for c in TABLES[table] if c.name != "file_id"]
