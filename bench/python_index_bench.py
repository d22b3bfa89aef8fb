"""The index's bounds, measured (never asserted): the first index of a set
of files against SQLite's own bulk load of the same rows (the floor: the
rows read out of the index, inserted in one transaction, then indexed),
and against walking it with rifcat.open on as many threads (reading
what the index holds: the sections, their records, the entries, the facts
and the findings; and reading the sections alone), indexing it again
unchanged against the first run, and the indexer's peak memory.
  python3 bench/python_index_bench.py FOLDER FILE... (PYTHONPATH has rifcat)
FOLDER is made afresh and filled with copies of the FILEs, COPIES of each
(the environment's RIFCAT_COPIES, 100 by default)."""

import concurrent.futures
import io
import os
import resource
import shutil
import sqlite3
import subprocess
import sys
import time

import rifcat
import rifcat.index

folder, *files = sys.argv[1:]
copies = int(os.environ.get("RIFCAT_COPIES", "100"))
threads = os.cpu_count() or 1
shutil.rmtree(folder, ignore_errors=True)
os.makedirs(folder)
paths = []
for k in range(copies):
    for f in files:
        paths.append(shutil.copy(f, os.path.join(folder, f"{k:04}-{os.path.basename(f)}")))
size = sum(os.path.getsize(p) for p in paths)


def walk(path):
    """What the index holds of a file, read with rifcat.open."""
    with rifcat.open(path) as f:
        fields = sum(len(r.fields) for s in f for r in (s.records() or ()))
        return fields + len(f.entries()) + len(f.facts()) + len(f.findings())


def walk_sections(path):
    with rifcat.open(path) as f:
        return sum(s.size for s in f)


def timed(read):
    t0 = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(threads) as pool:
        list(pool.map(read, paths))
    return time.perf_counter() - t0


db = os.path.join(folder, "index.db")
command = [sys.executable, "-m", "rifcat.index", db, folder, "--threads", str(threads)]
t0 = time.perf_counter()
subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
first_command = time.perf_counter() - t0
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
t0 = time.perf_counter()
subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
again_command = time.perf_counter() - t0
# The indexing itself, in this process: the interpreter's start, which the
# command pays each time, left out.
os.remove(db)
t0 = time.perf_counter()
rifcat.index.index(db, [folder], threads=threads, out=io.StringIO())
first = time.perf_counter() - t0
t0 = time.perf_counter()
rifcat.index.index(db, [folder], threads=threads, out=io.StringIO())
again = time.perf_counter() - t0
# The floor: SQLite's own bulk load of the same rows, read out of the index
# first, into tables made the same way, many rows to a statement in one
# transaction, then the messages' full-text index and the tables' indexes,
# as the index makes them. What the index does beyond it is reading the files and making the
# rows.
rows = {}
with sqlite3.connect(db) as con:
    for table in ("files", "sections", "facts", "entries", "records", "findings", "finding_evidence"):
        rows[table] = con.execute(f"SELECT * FROM {table}").fetchall()
floor_db = os.path.join(folder, "floor.db")
t0 = time.perf_counter()
con = sqlite3.connect(floor_db, isolation_level=None)
con.execute("PRAGMA journal_mode=WAL")
con.execute("PRAGMA synchronous=NORMAL")
for statement in rifcat.index.SCHEMA.split(";"):
    if statement.strip():
        con.execute(statement)
con.execute("BEGIN")
for table, held in rows.items():
    if held:
        # Many rows to a statement, as the index writes them, which is
        # faster than executemany.
        inserting = rifcat.index.Inserting(con, table, len(held[0]))
        inserting.add_rows(held)
        inserting.flush()
con.execute("INSERT INTO messages(rowid, message) SELECT rowid, message FROM entries")
con.execute("COMMIT")
con.executescript(rifcat.index.INDEXES)
con.close()
floor = time.perf_counter() - t0
floor_rows = sum(len(held) for held in rows.values())
del rows
# Walked last: a child started by a process that has grown counts the
# parent's pages, and the index in this process would be read into a heap
# that the walk left large and scattered.
walked = timed(walk)
walked_sections = timed(walk_sections)
print(f"index of {len(paths)} files ({size / 2**20:.1f} MiB) on {threads} threads: first {first:.2f} s, "
      f"{first / floor:.2f}x SQLite's own bulk load of its {floor_rows} rows ({floor:.2f} s), "
      f"{first / walked:.2f}x the walk ({walked:.2f} s; bound 1.3x), {first / walked_sections:.1f}x walking "
      f"the sections alone ({walked_sections:.2f} s); again unchanged {again:.3f} s, "
      f"{100 * again / first:.1f} % of the first (bound 2 %); as a command, with the interpreter's start, "
      f"first {first_command:.2f} s and again {again_command:.2f} s; peak memory {peak:.0f} MiB "
      f"(bound max_content + 128 MiB)")
