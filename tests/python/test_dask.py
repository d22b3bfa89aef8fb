"""rifcat.dask: the frames read on a cluster's worker processes equal the
rows read in this process, from paths and from dask.bytes blocks."""

import shutil

import pytest

import rifcat
from conftest import SANITIZED, case_files

dask = pytest.importorskip("dask")
from distributed import Client, LocalCluster  # noqa: E402

import rifcat.dask as rd  # noqa: E402


@pytest.fixture(scope="module")
def files(cases, tmp_path_factory):
    """A few hundred files: the small case files, many times over."""
    folder = tmp_path_factory.mktemp("many")
    small = [p for p in case_files(cases) if p.stat().st_size < 1 << 20]
    out = []
    for k in range(300):
        source = small[k % len(small)]
        out.append(str(shutil.copy(source, folder / f"{k:03}-{source.name}")))
    return out


@pytest.fixture(scope="module")
def client():
    # Worker processes cannot load a module built with the sanitizers
    # without their runtime: under them, the workers are threads.
    with LocalCluster(n_workers=2, threads_per_worker=2, processes=not SANITIZED,
                      dashboard_address=None) as cluster, Client(cluster) as c:
        yield c


@pytest.mark.parametrize("kind", ["facts", "entries", "records", "findings"])
def test_the_frames_equal_the_serial_rows(files, client, kind):
    read = getattr(rd, "read_" + kind)
    got = read(files, files_per_partition=40).compute().reset_index(drop=True)
    want = rd._partition(kind, files).reset_index(drop=True)
    assert len(want) > 0
    assert got.equals(want)
    assert list(got.columns) == [c for c, _ in rd.COLUMNS[kind]]


def test_blocks_read_by_dask(files, client):
    from dask.bytes import read_bytes

    _, blocks, paths = read_bytes(files[:12], blocksize=None, include_path=True)
    pairs = [(path, block[0]) for path, block in zip(paths, blocks)]
    got = rd.read_facts(pairs, files_per_partition=5).compute().reset_index(drop=True)
    assert got.equals(rd._partition("facts", files[:12]).reset_index(drop=True))


def test_a_file_that_cannot_be_read_is_a_row_with_its_error_in_every_frame(tmp_path):
    missing = str(tmp_path / "missing.rif")
    for kind in rd.KINDS:
        got = getattr(rd, "read_" + kind)([missing]).compute()
        assert list(got["path"]) == [missing] and list(got["error"]) == ["No such file or directory"], kind
    with pytest.raises(ValueError):
        rd.read_facts([], files_per_partition=0)


def test_read_all_reads_each_file_once_for_every_frame(files, client):
    frames = rd.read_all(files[:30], files_per_partition=10)
    assert sorted(frames) == sorted(rd.KINDS)
    got = dask.compute(*(frames[k] for k in rd.KINDS))
    for kind, frame in zip(rd.KINDS, got):
        assert frame.reset_index(drop=True).equals(rd._partition(kind, files[:30]).reset_index(drop=True)), kind
    # Three partitions, each read once for all four frames.
    graph = dict(dask.base.collections_to_dsk([frames[k] for k in rd.KINDS]))
    names = [key if isinstance(key, str) else str(key[0]) for key in graph]
    assert sum(1 for name in names if name.startswith("_partitions")) == 3, names


def test_the_columns_types(files):
    entries = rd._partition("entries", files[:20])
    assert str(entries["time"].dtype) == "datetime64[ns]"
    assert str(entries["section"].dtype) == "Int64" and str(entries["line"].dtype) == "Int64"
