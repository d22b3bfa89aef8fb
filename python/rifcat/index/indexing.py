"""A run of the indexer: the files handed out to threads that read them,
ahead of the writer only within the memory budget, and written on a thread
of its own, a few in a transaction."""

from __future__ import annotations

import collections
import concurrent.futures
import fcntl
import os
import queue
import sqlite3
import sys
import threading
from typing import Iterable, Literal, Optional, Union

from .database import DatabaseError, connect, drop_indexes, make_indexes, prune
from .memory import MEMORY, Budget, guess_of
from .progress import Progress
from .reading import Read, prepare
from .routers import update_routers
from .walk import rif_files
from .writing import Group

# Files up to this size decode in a millisecond or so, less than the
# Python work around it: at most SMALL_AT_ONCE of them are read at once,
# for more threads would wait for the GIL, each other's and the writer's,
# longer than they work (800 files of 2 KB were indexed in 1.4 s on 15
# threads, in 0.8 s on 2).
SMALL_FILE = 256 << 10
SMALL_AT_ONCE = 2
# Tells the writer that no more files come.
_END = object()
# Tells the writer to write what it holds, for memory is wanted.
_FLUSH = object()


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
        drop_indexes(con)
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
            r = prepare(path, look, known.get(path), hand_on)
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
                nonlocal small, rehashed
                future, was_small = pending.popleft()
                small -= was_small
                r = future.result()
                # A file whose bytes did not change, found so by its hash.
                rehashed += isinstance(r, tuple)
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
                guess = guess_of(look.st_size)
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
        make_indexes(con)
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
