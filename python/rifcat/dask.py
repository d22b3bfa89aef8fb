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
``rifcat.open_bytes``. A file that cannot be read gives no rows. ``rifcat``
itself does not import Dask; this module does.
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

from . import RifFile, index
from . import open as _open
from . import open_bytes as _open_bytes

__all__ = ["COLUMNS", "read_entries", "read_facts", "read_findings", "read_records"]

#: Each frame's columns and their types.
COLUMNS: dict[str, list[tuple[str, str]]] = {
    "facts": [("path", "object"), ("key", "object"), ("value", "object"), ("section", "int64"),
              ("line", "int64")],
    "entries": [("path", "object"), ("time", "object"), ("severity", "object"), ("topics", "object"),
                ("message", "object"), ("section", "int64"), ("line", "int64")],
    "records": [("path", "object"), ("section", "int64"), ("record", "int64"), ("line", "int64"),
                ("menu", "object"), ("key", "object"), ("value", "object"), ("verb", "object"),
                ("target", "object")],
    "findings": [("path", "object"), ("finding", "object"), ("severity", "object"), ("title", "object"),
                 ("detail", "object"), ("subject", "object"), ("total", "int64"), ("section", "float64"),
                 ("line", "float64")],
}

_File = Union[str, tuple[str, Any]]


def _rows(kind: str, f: RifFile) -> Iterable[tuple]:
    if kind == "facts":
        return index.fact_rows(f)
    if kind == "findings":
        return index.finding_rows(f)[0]
    if kind == "entries":
        return [row for batch in index.entry_rows(f._told()) for row in batch]
    return [row for s in f for row in index.record_rows(s)]


def _partition(kind: str, files: Sequence[_File]) -> "pd.DataFrame":
    """The rows of `files`, read here: on a worker."""
    rows = []
    for item in files:
        path, block = (item, None) if isinstance(item, str) else item
        try:
            with (_open(path) if block is None else _open_bytes(block)) as f:
                rows.extend((path, *row) for row in _rows(kind, f))
        except (OSError, MemoryError):
            continue
    return pd.DataFrame(rows, columns=[c for c, _ in COLUMNS[kind]]).astype(dict(COLUMNS[kind]))


def _frame(kind: str, files: Iterable[_File], files_per_partition: int) -> "dd.DataFrame":
    if files_per_partition < 1:
        raise ValueError("a partition holds at least one file")
    items = list(files)
    meta = _partition(kind, [])
    parts = [dask.delayed(_partition)(kind, items[at:at + files_per_partition])
             for at in range(0, len(items), files_per_partition)]
    return dd.from_delayed(parts, meta=meta) if parts else dd.from_pandas(meta, npartitions=1)


def _reader(kind: str) -> Callable[..., "dd.DataFrame"]:
    def read(files: Iterable[_File], files_per_partition: int = 16) -> "dd.DataFrame":
        return _frame(kind, files, files_per_partition)
    read.__name__ = "read_" + kind
    read.__doc__ = (f"The {kind} of `files` as a Dask DataFrame with the columns of the index's "
                    f"{kind} table (``path`` for ``file_id``), a partition per "
                    "`files_per_partition` files.")
    return read


read_facts = _reader("facts")
read_entries = _reader("entries")
read_records = _reader("records")
read_findings = _reader("findings")
