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

import sys
import types

from . import command, database, indexing, memory, progress, reading, routers, rows, walk, writing
from .command import main
from .database import (CACHE, INDEXES, PER_STATEMENT, SCHEMA, SCHEMA_VERSION, SORT_THREADS, DatabaseError,
                       Inserting, connect, prune, remove, touch, transaction)
from .indexing import SMALL_AT_ONCE, SMALL_FILE, index
from .memory import GUESS_LEAST, GUESS_PER_BYTE, MEMORY, Budget
from .progress import Progress
from .reading import (BEGIN_LINE, END_LINE, HASH_PIECE, IN_MEMORY, MAX_CONTENT, PART_FIELDS, STREAM_FROM,
                      STREAM_PARTS, TEXT_HEAD, Ends, Read, is_export_text, open_walked, sha256_of)
from .routers import COMPARED_FIELDS, ROUTERS, changes_text, update_routers
from .rows import BATCH, entry_rows, fact_rows, finding_rows, record_rows
from .walk import WALKED, rif_files
from .writing import ENTRIES, FILES, GROUP_FILES, GROUP_ROWS, RECORDS, Group, store, store_stream

# The modules that make the index, whose names it gives as its own.
_MODULES = (command, database, indexing, memory, progress, reading, routers, rows, walk, writing)


class _Index(types.ModuleType):
    """The index, one namespace over its modules, as when it was one: a
    name read of it is its modules' (their own names too), and a name set
    on it is set in each of them that holds the same thing, where it is
    used. So a script or a test that tunes the indexer (``rifcat.index.MEMORY
    = ...``) or puts a part of its own in (``rifcat.index.connect = ...``)
    changes what the indexer does, whichever module does it. A module's
    own attributes (``__doc__``...) are each module's own."""

    def __getattr__(self, name: str) -> object:
        for module in _MODULES:
            if name in vars(module) and not name.startswith("__"):
                return vars(module)[name]
        raise AttributeError(f"module {self.__name__!r} has no attribute {name!r}")

    def __setattr__(self, name: str, value: object) -> None:
        if not isinstance(value, types.ModuleType) and not name.startswith("__") and hasattr(self, name):
            was = getattr(self, name)
            for module in _MODULES:
                if name in vars(module) and vars(module)[name] is was:
                    setattr(module, name, value)
        super().__setattr__(name, value)


sys.modules[__name__].__class__ = _Index
