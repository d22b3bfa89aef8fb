"""Many support files as Dask DataFrames, read on a cluster's workers.

``read_facts(files)``, ``read_entries(files)``, ``read_records(files)`` and
``read_findings(files)`` give Dask DataFrames with the columns of
``rifcat.index``'s tables, ``path`` in place of ``file_id``, and a partition
per group of ``files_per_partition`` files::

    import dask.dataframe as dd
    from distributed import Client
    import rifcat.dask

    client = Client("scheduler:8786")       # or a LocalCluster
    entries = rifcat.dask.read_entries(sorted(glob.glob("/srv/support/*.rif")))
    entries[entries.severity == "critical"].groupby("path").size().compute()

``files`` are paths that every worker can open (shared storage), or
(path, block) pairs from ``dask.bytes.read_bytes(..., blocksize=None,
include_path=True)``, whose blocks are whole files read by the workers
from wherever Dask reads them (an object store, say): they are opened with
``rifcat.open_bytes``. A file that cannot be read gives one row in each
frame, its ``error`` set and its other columns missing; ``read_all(files)``
gives the four frames from one reading of each file. ``rifcat`` itself
does not import Dask; this module does.
"""

from __future__ import annotations

from typing import Any, Callable, Iterable, Sequence, Union

try:
    import dask
    import dask.dataframe as dd
    import pandas as pd
except ImportError as e:  # pragma: no cover - said to whoever lacks it
    raise ImportError("rifcat.dask needs Dask and pandas: apt-get install python3-dask "
                      "python3-distributed python3-pandas") from e

from . import RifFile, index, tables
from . import open as _open
from . import open_bytes as _open_bytes

__all__ = ["COLUMNS", "read_all", "read_entries", "read_facts", "read_findings", "read_records"]

KINDS = ("facts", "entries", "records", "findings")

#: Each frame's columns and their types: times as datetime64, numbers as
#: pandas' integers (which hold a missing value), and ``error``, set on the
#: one row of a file that could not be read.
COLUMNS: dict[str, list[tuple[str, str]]] = {kind: tables.frame_columns(kind) for kind in KINDS}
for _columns in COLUMNS.values():
    _columns.append(("error", "object"))

_File = Union[str, tuple[str, Any]]


def _rows(kind: str, f: RifFile) -> Iterable[tuple]:
    if kind == "facts":
        return index.fact_rows(f)
    if kind == "findings":
        return index.finding_rows(f)[0]
    if kind == "entries":
        return [row for batch in index.entry_rows(f.story()) for row in batch]
    return [row for s in f for row in index.record_rows(s)]


def _frame_of(kind: str, rows: list) -> "pd.DataFrame":
    columns = COLUMNS[kind]
    frame = pd.DataFrame(rows, columns=[c for c, _ in columns])
    if kind == "entries":
        # A time that pandas cannot hold (before 1677, after 2262) is none.
        frame["time"] = pd.to_datetime(frame["time"], errors="coerce")
    return frame.astype(dict(columns))


def _partitions(kinds: Sequence[str], files: Sequence[_File]) -> tuple:
    """The rows of `files` for each of `kinds`, each file read once, here:
    on a worker. A file that cannot be read is a row with its error."""
    rows: dict[str, list] = {kind: [] for kind in kinds}
    for item in files:
        path, block = (item, None) if isinstance(item, str) else item
        try:
            with (_open(path) if block is None else _open_bytes(block)) as f:
                read = {kind: [(path, *row, None) for row in _rows(kind, f)] for kind in kinds}
        except (OSError, MemoryError) as e:
            error = "out of memory" if isinstance(e, MemoryError) else (e.strerror or str(e))
            for kind in kinds:
                width = len(COLUMNS[kind]) - 2
                rows[kind].append((path, *([None] * width), error))
            continue
        for kind in kinds:
            rows[kind].extend(read[kind])
    return tuple(_frame_of(kind, rows[kind]) for kind in kinds)


def _partition(kind: str, files: Sequence[_File]) -> "pd.DataFrame":
    return _partitions([kind], files)[0]


def _frames(kinds: Sequence[str], files: Iterable[_File], files_per_partition: int) -> dict:
    if files_per_partition < 1:
        raise ValueError("a partition holds at least one file")
    items = list(files)
    metas = _partitions(kinds, [])
    # Each group of files is read once for all the frames asked.
    parts = [dask.delayed(_partitions, nout=len(kinds))(kinds, items[at:at + files_per_partition])
             for at in range(0, len(items), files_per_partition)]
    out = {}
    for k, kind in enumerate(kinds):
        if parts:
            out[kind] = dd.from_delayed([p[k] for p in parts], meta=metas[k])
        else:
            out[kind] = dd.from_pandas(metas[k], npartitions=1)
    return out


def read_all(files: Iterable[_File], files_per_partition: int = 16) -> dict[str, "dd.DataFrame"]:
    """The facts, entries, records and findings of `files` at once, as a
    dict of Dask DataFrames by those names: each file is read once for
    all four, when they are computed together (``dask.compute(*frames)``)."""
    return _frames(KINDS, files, files_per_partition)


def _reader(kind: str) -> Callable[..., "dd.DataFrame"]:
    def read(files: Iterable[_File], files_per_partition: int = 16) -> "dd.DataFrame":
        return _frames([kind], files, files_per_partition)[kind]
    read.__name__ = "read_" + kind
    read.__doc__ = (f"The {kind} of `files` as a Dask DataFrame with the columns of the index's "
                    f"{kind} table (``path`` for ``file_id``) and ``error``, a partition per "
                    "`files_per_partition` files.")
    return read


read_facts = _reader("facts")
read_entries = _reader("entries")
read_records = _reader("records")
read_findings = _reader("findings")
