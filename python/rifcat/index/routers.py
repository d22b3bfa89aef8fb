"""The routers of the files indexed, and what changed on each between two
of its files next to each other by clock: the records compared as the
index holds them, and ``--changes`` printed."""

from __future__ import annotations

import collections
import json
import sqlite3
from typing import Optional

from .. import _rifcat, tables
from .database import inserting, transaction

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
    with transaction(con):
        for statement in ROUTERS.split(";"):
            if statement.strip():
                con.execute(statement)
        _compare_pairs(con)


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
        con.executemany(inserting(*tables.inserted("record_changes"), 1), rows)
        con.execute(inserting(*tables.inserted("compared"), 1), (before, after))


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
