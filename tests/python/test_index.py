"""python3 -m rifcat.index: the set of files in SQLite, as rifcat.open reads
each, kept up to date without reading again what did not change, and whole
files only, however it is stopped."""

import errno
import gzip
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import threading
import time

import pytest

import rifcat
from conftest import BUILD, PYTHON_ENV, SOURCE, case_files
from rifcat import index


def run(db, *paths, prune=False):
    """Indexes, and gives the exit status and the summary line."""
    out = []

    class Lines:
        def write(self, text):
            out.append(text)

        def isatty(self):
            return False

    status = index.index(str(db), [str(p) for p in paths], do_prune=prune, threads=4, out=Lines())
    return status, "".join(out).splitlines()


def printed_menu(section):
    """The menu that a print section's name says, by the core's rule."""
    return None if section.name is None else rifcat._rifcat.printed_menu(section.name)


def rows(db, query, *args):
    with sqlite3.connect(db) as con:
        return con.execute(query, args).fetchall()


@pytest.fixture()
def folder(cases, tmp_path):
    """A folder of the case files, one in a folder of its own, and a file
    that is not a support file beside them; the empty one, which is not
    one either, left out."""
    f = tmp_path / "set"
    (f / "more").mkdir(parents=True)
    for path in case_files(cases):
        if 0 < path.stat().st_size < 8 << 20:
            shutil.copy(path, f / path.name)
    shutil.move(f / "story.rif", f / "more" / "story.rif")
    (f / "notes.txt").write_text("not a support file")
    return f


class TestIndex:
    # Rows go into SQLite many to a statement: also as few as an SQLite that
    # takes 30 values in a statement allows, and 7 at most, so that rows
    # are cut across files and statements of every size are used; and with
    # every file streamed, its records written while it is read, in parts
    # of 5 fields.
    @pytest.mark.parametrize("per_statement, values, stream_from",
                             [(index.PER_STATEMENT, None, index.STREAM_FROM), (7, 30, 0)])
    def test_every_file_as_rifcat_reads_it(self, folder, tmp_path, monkeypatch, per_statement, values, stream_from):
        monkeypatch.setattr(index, "PER_STATEMENT", per_statement)
        monkeypatch.setattr(index, "STREAM_FROM", stream_from)
        if stream_from == 0:
            monkeypatch.setattr(index, "PART_FIELDS", 5)
        if values is not None:
            connect = index.connect

            def limited(db):
                con = connect(db)
                con.setlimit(sqlite3.SQLITE_LIMIT_VARIABLE_NUMBER, values)
                return con

            monkeypatch.setattr(index, "connect", limited)
        db = tmp_path / "set.db"
        status, summary = run(db, folder)
        assert status == 0, summary
        paths = sorted(str(p) for p in folder.rglob("*.rif"))
        assert [p for p, in rows(db, "SELECT path FROM files ORDER BY path")] == paths
        for path in paths:
            with rifcat.open(path) as f:
                sections = list(f)
                want = [(s.index, None if s.name is None else s.name.decode("utf-8", "replace"), s.size, s.error)
                        for s in sections]
                fields = [(s.index, k + 1, r.line, r.menu or printed_menu(s), key, value, r.verb, r.target,
                           line, r.index, ",".join(r.flag_names), r.comment, r.note)
                          for s in sections for k, r in enumerate(s.records() or ())
                          for (key, value), line in zip(r.fields, r.lines)]
                entries = [(e.time and e.time.isoformat(), e.severity, ",".join(e.topics), e.message, e.section,
                            e.line) for e in f.entries()]
            assert rows(db, "SELECT section, name, sections.size, sections.error FROM sections "
                            "JOIN files ON id = file_id WHERE path = ? ORDER BY section", path) == want, path
            # The records of every section, binary ones too, as its records() reads them.
            assert rows(db, "SELECT section, record, line, menu, key, value, verb, target, field_line, number, "
                            "flags, comment, note FROM records JOIN files ON id = file_id WHERE path = ? "
                            "ORDER BY records.rowid", path) == fields, path
            assert rows(db, "SELECT time, severity, topics, message, section, line FROM entries "
                            "JOIN files ON id = file_id WHERE path = ? ORDER BY entries.rowid", path) == entries, path
        story = str(folder / "more" / "story.rif")
        f = rifcat.open(story)
        assert rows(db, "SELECT clock FROM files WHERE path = ?", story) == [(f.clock.isoformat(),)]
        assert rows(db, "SELECT key, value, section, line FROM facts JOIN files ON id = file_id WHERE path = ?",
                    story) == [(k, v.value, v.section, v.line) for k, v in f.facts().items()]
        assert f.entries()
        # The messages' full-text index finds an entry by a word of it.
        word = f.entries()[0].message.split()[0]
        found = rows(db, "SELECT e.message FROM messages JOIN entries e ON e.rowid = messages.rowid "
                         "WHERE messages MATCH ?", '"' + word + '"')
        assert found and all(word.lower() in m.lower() for m, in found)
        # A row per field of each record, and a row per finding at its first evidence.
        records = str(folder / "records.rif")
        with rifcat.open(records) as f:
            want = [(s.index, k + 1, r.line, r.menu or printed_menu(s), key, value, r.verb, r.target)
                    for s in f for k, r in enumerate(s.records() or ()) for key, value in r.fields]
            found = [(x.id, x.severity, x.title, x.detail, x.subject, x.total, *x.evidence[0])
                     for x in f.findings()]
            evidence = [(x.id, x.subject, k + 1, *e) for x in f.findings() for k, e in enumerate(x.evidence)]
        assert want and rows(db, "SELECT section, record, line, menu, key, value, verb, target FROM records "
                                 "JOIN files ON id = file_id WHERE path = ? ORDER BY records.rowid", records) == want
        assert found and rows(db, "SELECT finding, severity, title, detail, subject, total, section, line "
                                  "FROM findings JOIN files ON files.id = file_id WHERE path = ?", records) == found
        assert rows(db, "SELECT finding, subject, place, section, line FROM finding_evidence "
                        "JOIN files ON files.id = file_id WHERE path = ? ORDER BY finding_evidence.rowid",
                    records) == evidence

    @pytest.mark.parametrize("memory, max_content, stream_from",
                             [(1, index.MAX_CONTENT, index.STREAM_FROM), (index.MEMORY, 100, index.STREAM_FROM),
                              (index.MEMORY, 100, 0), (1, index.MAX_CONTENT, 0)])
    def test_files_read_alone_and_sections_too_large_to_keep(self, folder, tmp_path, monkeypatch, memory,
                                                              max_content, stream_from):
        # With no memory to spare, each file is read only once the one
        # before it is written; a section larger than max_content gives its
        # records read again in pieces, in their place among the others',
        # also in a stream.
        monkeypatch.setattr(index, "MEMORY", memory)
        monkeypatch.setattr(index, "MAX_CONTENT", max_content)
        monkeypatch.setattr(index, "STREAM_FROM", stream_from)
        db = tmp_path / "set.db"
        assert run(db, folder)[0] == 0
        paths = sorted(str(p) for p in folder.rglob("*.rif"))
        assert [p for p, in rows(db, "SELECT path FROM files ORDER BY path")] == paths
        for name in ("records.rif", "findings.rif"):
            path = str(folder / name)
            with rifcat.open(path) as f:
                want = [(s.index, k + 1, r.line, r.menu or printed_menu(s), key, value, r.verb, r.target)
                        for s in f for k, r in enumerate(s.records() or ()) for key, value in r.fields]
            assert len({row[0] for row in want}) > 1, name
            assert rows(db, "SELECT section, record, line, menu, key, value, verb, target FROM records "
                            "JOIN files ON id = file_id WHERE path = ? ORDER BY records.rowid", path) == want, name
        # The tables' indexes, made at the end of this first index.
        made = {name for name, in rows(db, "SELECT name FROM sqlite_master WHERE type = 'index'")}
        assert set(re.findall(r"CREATE INDEX IF NOT EXISTS (\w+)", index.INDEXES)) <= made

    # With no memory to spare, the reading waits for the writer, which has
    # stopped: it must not wait for ever. With memory enough, and the files
    # all in one transaction, the writer fails only once every file is
    # read, as it writes them. Files that stream, whose reading waits for
    # the writer to take each part, must not wait for ever either.
    @pytest.mark.parametrize("memory, stream_from", [(1, index.STREAM_FROM), (index.MEMORY, index.STREAM_FROM),
                                                     (1, 0), (index.MEMORY, 0)])
    def test_a_writer_that_fails_stops_the_indexing_with_its_error(self, folder, tmp_path, monkeypatch, memory,
                                                                   stream_from):
        monkeypatch.setattr(index, "MEMORY", memory)
        monkeypatch.setattr(index, "GROUP_FILES", 10**9)
        monkeypatch.setattr(index, "GROUP_ROWS", 10**9)
        monkeypatch.setattr(index, "STREAM_FROM", stream_from)
        monkeypatch.setattr(index, "PART_FIELDS", 1)
        monkeypatch.setattr(index, "STREAM_PARTS", 1)

        def full(con, reads):
            raise sqlite3.OperationalError("database or disk is full")

        monkeypatch.setattr(index, "_add_files", full)
        raised = []

        def indexing():
            try:
                run(tmp_path / "set.db", folder)
            except sqlite3.OperationalError as e:
                raised.append(str(e))

        t = threading.Thread(target=indexing, daemon=True)
        t.start()
        t.join(120)
        assert not t.is_alive() and raised == ["database or disk is full"]

    @pytest.mark.parametrize("where", ["halfway", "as it opens"])
    def test_a_stream_that_fails_is_stored_whole_as_it_failed(self, folder, tmp_path, monkeypatch, where):
        # Its records are written as it is read; the reading fails after
        # some of them, or before any: none of them stay, and the file is
        # listed with its error, the others whole.
        monkeypatch.setattr(index, "STREAM_FROM", 0)
        monkeypatch.setattr(index, "PART_FIELDS", 1)
        monkeypatch.setattr(index, "MAX_CONTENT", 100)
        rows_of, open_rif = index.record_rows, index._open_rif
        once = threading.Lock()

        def failing(section):
            for k, row in enumerate(rows_of(section)):
                if k == 3 and once.acquire(blocking=False):
                    raise OSError(errno.EIO, os.strerror(errno.EIO))
                yield row

        def not_opening(path, max_content):
            if path.endswith("records.rif"):
                raise OSError(errno.EIO, os.strerror(errno.EIO))
            return open_rif(path, max_content)

        if where == "halfway":
            monkeypatch.setattr(index, "record_rows", failing)
        else:
            monkeypatch.setattr(index, "IN_MEMORY", 0)
            monkeypatch.setattr(index, "_open_rif", not_opening)
        db = tmp_path / "set.db"
        status, lines = run(db, folder)
        assert status == 1 and lines[-1].endswith(f".rif: {os.strerror(errno.EIO)}"), lines
        failed = lines[-1].rsplit(": ", 1)[0]
        assert rows(db, "SELECT error, clock FROM files WHERE path = ?", failed) == [(os.strerror(errno.EIO), None)]
        for table in ("sections", "records", "entries", "facts", "findings"):
            assert rows(db, f"SELECT count(*) FROM {table} JOIN files ON files.id = file_id WHERE path = ?",
                        failed) == [(0,)], table
        assert rows(db, "SELECT count(*) FROM files WHERE error IS NULL") == [(len(list(folder.rglob("*.rif"))) - 1,)]
        assert rows(db, "SELECT count(DISTINCT file_id) FROM records")[0][0] > 1

    def test_unchanged_files_are_not_read_again(self, folder, tmp_path):
        db = tmp_path / "set.db"
        run(db, folder)
        count = len(list(folder.rglob("*.rif")))
        before = rows(db, "SELECT count(*) FROM sections")
        assert run(db, folder)[1][0].startswith(f"{count} files: 0 read, 0 unchanged after hashing, {count} skipped")
        # A new time but the same bytes: hashed, not read.
        demo = folder / "demo.rif"
        os.utime(demo, (1, 1))
        assert run(db, folder)[1][0].startswith(f"{count} files: 0 read, 1 unchanged after hashing")
        assert rows(db, "SELECT mtime FROM files WHERE path = ?", str(demo)) == [(1.0,)]
        # New bytes: read again, in place of what was held.
        shutil.copy(folder / "more" / "story.rif", demo)
        assert run(db, folder)[1][0].startswith(f"{count} files: 1 read")
        assert rows(db, "SELECT count(*) FROM files") == [(count,)]
        assert rows(db, "SELECT count(*) FROM entries JOIN files ON id = file_id WHERE path = ?", str(demo)) == \
            rows(db, "SELECT count(*) FROM entries JOIN files ON id = file_id WHERE path LIKE '%story.rif'")
        assert rows(db, "SELECT count(*) FROM sections") != before

    def test_prune_and_files_that_cannot_be_read(self, folder, tmp_path):
        db = tmp_path / "set.db"
        (folder / "gone.rif").symlink_to(folder / "no-such-file")
        status, lines = run(db, folder)
        assert status == 1
        assert lines[-1] == f"{folder / 'gone.rif'}: No such file or directory"
        # Still listed while it is there and cannot be read.
        assert run(db, folder)[0] == 1
        (folder / "gone.rif").unlink()
        (folder / "demo.rif").unlink()
        status, lines = run(db, folder, prune=True)
        assert status == 0 and lines[0].endswith(", 2 pruned")
        assert rows(db, "SELECT count(*) FROM files WHERE path LIKE '%demo.rif' OR path LIKE '%gone.rif'") == [(0,)]
        assert rows(db, "SELECT count(*) FROM sections WHERE file_id NOT IN (SELECT id FROM files)") == [(0,)]

    def test_whole_files_only_when_killed_and_two_indexers_at_once(self, cases, tmp_path):
        big = tmp_path / "big"
        big.mkdir()
        for k in range(40):
            shutil.copy(cases / "story.rif", big / f"{k:02}.rif")
        db = tmp_path / "big.db"
        command = [sys.executable, "-m", "rifcat.index", str(db), str(big)]
        killed = subprocess.Popen(command, env=PYTHON_ENV, stderr=subprocess.DEVNULL)
        time.sleep(0.3)
        killed.send_signal(signal.SIGKILL)
        killed.wait()
        assert rows(db, "PRAGMA integrity_check") == [("ok",)]
        per_file = rows(db, "SELECT count(*) FROM sections GROUP BY file_id")
        assert all(n == per_file[0] for n in per_file) if per_file else True
        # Two at once finish the set between them, each file once.
        both = [subprocess.Popen(command, env=PYTHON_ENV, stderr=subprocess.DEVNULL) for _ in range(2)]
        assert [p.wait() for p in both] == [0, 0]
        assert rows(db, "SELECT count(*), count(DISTINCT path) FROM files") == [(40, 40)]
        with rifcat.open(big / "00.rif") as f:
            sections = len(list(f))
        assert rows(db, "SELECT count(*) FROM sections") == [(40 * sections,)]


def run_main(capsys, *argv):
    """The command's status and what it said on stderr."""
    status = index.main([str(a) for a in argv])
    return status, capsys.readouterr().err


class TestCommandLine:
    def test_bad_command_lines_and_databases_are_a_line_and_status_2(self, folder, tmp_path, capsys):
        not_sqlite = tmp_path / "not.db"
        not_sqlite.write_bytes(b"just some bytes, not a database" * 100)
        older = tmp_path / "older.db"
        with sqlite3.connect(older) as con:
            con.execute("CREATE TABLE files(id INTEGER PRIMARY KEY, path TEXT)")
        newer = tmp_path / "newer.db"
        with sqlite3.connect(newer) as con:
            con.execute("CREATE TABLE files(id INTEGER PRIMARY KEY)")
            con.execute("PRAGMA user_version = 99")
        other = tmp_path / "other.db"
        with sqlite3.connect(other) as con:
            con.execute("CREATE TABLE t(x)")
        db = tmp_path / "new.db"
        cases = [
            ((db, tmp_path / "missing"), f"{tmp_path / 'missing'}: No such file or directory"),
            ((db, folder, "--threads", "0"), "--threads must be 1 or more, not 0"),
            ((db, folder, "--threads", "-3"), "--threads must be 1 or more, not -3"),
            ((not_sqlite, folder), f"{not_sqlite}: file is not a database"),
            ((tmp_path, folder), f"{tmp_path}: unable to open database file"),
            ((tmp_path / "no" / "such.db", folder), "unable to open database file"),
            ((older, folder), f"{older}: its tables are of an older rifcat.index (version 0); make it anew: "
                              f"rm {older} && python3 -m rifcat.index {older} PATH..."),
            ((newer, folder), f"{newer}: its tables are of version 99, which this rifcat.index (1) does not know"),
            ((other, folder), f"{other}: not a database of rifcat.index"),
        ]
        for argv, said in cases:
            status, err = run_main(capsys, *argv)
            assert status == 2, argv
            assert len(err.splitlines()) == 1 and err.startswith("python3 -m rifcat.index: "), err
            assert said in err, (said, err)
        # The bad command lines stored nothing, not even a database.
        assert not db.exists()

    def test_what_is_not_a_support_file_and_a_file_cut_short(self, cases, tmp_path):
        folder = tmp_path / "odd"
        folder.mkdir()
        (folder / "text.rif").write_text("a text file\n")
        (folder / "empty.rif").write_bytes(b"")
        (folder / "gzip.rif").write_bytes(gzip.compress(b"a support file, once"))
        story = (cases / "story.rif").read_bytes()
        (folder / "cut.rif").write_bytes(story[:story.rfind(b"--END")])
        shutil.copy(cases / "story.rif", folder / "whole.rif")
        db = tmp_path / "odd.db"
        status, lines = run(db, folder)
        assert status == 1
        assert lines[0].startswith("5 files: 5 read, 0 unchanged after hashing, 0 skipped, 3 failed")
        assert sorted(lines[1:]) == sorted(f"{folder / n}: not a support file: no section found"
                                           for n in ("text.rif", "empty.rif", "gzip.rif"))
        assert rows(db, "SELECT path, truncated, error IS NULL FROM files ORDER BY path") == [
            (str(folder / "cut.rif"), 1, 1), (str(folder / "empty.rif"), 0, 0), (str(folder / "gzip.rif"), 0, 0),
            (str(folder / "text.rif"), 0, 0), (str(folder / "whole.rif"), 0, 1)]

    def test_exports_kept_as_text_are_read_as_one_section(self, tmp_path):
        folder = tmp_path / "backups"
        folder.mkdir()
        text = ("# jan/02/2025 10:00:00 by RouterOS 7.16\n# software id = ABCD-1234\n"
                "/ip dns\nset allow-remote-requests=yes\n/system identity\nset name=edge\n")
        (folder / "edge.rsc").write_text(text)
        (folder / "looks-like.rif").write_text(text.replace("edge", "core").replace("ABCD", "EFGH"))
        (folder / "hand-made.rsc").write_text("/ip pool\nadd name=p ranges=10.0.0.2-10.0.0.9\n")
        (folder / "ignored.txt").write_text(text)
        given = tmp_path / "given.txt"
        given.write_text(text.replace("edge", "given").replace("ABCD", "IJKL"))
        notes = tmp_path / "notes.txt"
        notes.write_text("just notes\n")
        db = tmp_path / "backups.db"
        status, lines = run(db, folder, given, notes)
        assert status == 1 and lines[1:] == [f"{notes}: not a support file: no section found"]
        assert rows(db, "SELECT path, section, name, sections.size FROM sections JOIN files ON files.id = file_id "
                        "ORDER BY path") == [
            (str(folder / "edge.rsc"), 1, "export", len(text)),
            (str(folder / "hand-made.rsc"), 1, "export", (folder / "hand-made.rsc").stat().st_size),
            (str(folder / "looks-like.rif"), 1, "export", len(text)),
            (str(given), 1, "export", given.stat().st_size)]
        assert rows(db, "SELECT key, value FROM facts JOIN files ON files.id = file_id WHERE path = ?",
                    str(folder / "edge.rsc")) == [("version", "7.16"), ("software-id", "ABCD-1234"),
                                                  ("identity", "edge")]
        assert rows(db, "SELECT finding FROM findings JOIN files ON files.id = file_id WHERE path = ?",
                    str(folder / "edge.rsc")) == [("dns-open-resolver",)]
        assert rows(db, "SELECT key FROM routers ORDER BY key") == [
            ("software-id ABCD-1234",), ("software-id EFGH-1234",), ("software-id IJKL-1234",)]
        assert rows(db, "SELECT menu, key, value FROM records JOIN files ON files.id = file_id WHERE path = ?",
                    str(folder / "hand-made.rsc")) == [("/ip pool", "name", "p"),
                                                      ("/ip pool", "ranges", "10.0.0.2-10.0.0.9")]

    def test_a_file_that_failed_is_read_again(self, cases, tmp_path, monkeypatch):
        folder = tmp_path / "again"
        folder.mkdir()
        shutil.copy(cases / "story.rif", folder / "story.rif")
        db = tmp_path / "again.db"
        reading = index.Read.read

        def failing(self, data=None, hand_on=None):
            self.fail(os.strerror(errno.EIO))
            return self

        monkeypatch.setattr(index.Read, "read", failing)
        assert run(db, folder) == (1, ["1 files: 1 read, 0 unchanged after hashing, 0 skipped, 1 failed, "
                                       "0 sections failed", f"{folder / 'story.rif'}: Input/output error"])
        # The same size and time, and the same bytes: read again all the same.
        monkeypatch.setattr(index.Read, "read", reading)
        assert run(db, folder) == (0, ["1 files: 1 read, 0 unchanged after hashing, 0 skipped, 0 failed, "
                                       "1 sections failed"])
        assert rows(db, "SELECT error FROM files") == [(None,)]

    def test_failed_sections_are_counted(self, folder, tmp_path):
        want = 0
        for path in folder.rglob("*.rif"):
            with rifcat.open(path) as f:
                want += sum(s.error is not None for s in f)
        assert want > 0
        assert f", {want} sections failed" in run(tmp_path / "set.db", folder)[1][0]

    def test_folders_through_symbolic_links_each_file_once(self, cases, tmp_path):
        real = tmp_path / "real"
        (real / "inner").mkdir(parents=True)
        shutil.copy(cases / "story.rif", real / "inner" / "a.rif")
        shutil.copy(cases / "good.rif", real / "b.rif")
        walked = tmp_path / "walked"
        walked.mkdir()
        (walked / "to-real").symlink_to(real)
        (walked / "to-inner").symlink_to(real / "inner")
        (walked / "loop").symlink_to(walked)
        (walked / "c.rif").symlink_to(real / "b.rif")
        db = tmp_path / "links.db"
        assert run(db, walked, real / "b.rif")[0] == 0
        assert rows(db, "SELECT path FROM files ORDER BY path") == [(str(real / "b.rif"),),
                                                                   (str(real / "inner" / "a.rif"),)]

    def test_the_progress_counts_files_stored_and_says_what_it_does(self, folder, tmp_path):
        text = []

        class Terminal:
            def write(self, s):
                text.append(s)

            def flush(self):
                pass

            def isatty(self):
                return True

        p = index.Progress(4, Terminal())
        p.stored()
        p.phase("making indexes")
        p.phase("writing")
        p.end()
        shown = "".join(text).split("\r")[1:]
        assert shown[0].startswith("[#######.......................] 1/4 files stored, ")
        assert shown[1].endswith(", making indexes")
        # A shorter line covers the longer one before it.
        assert shown[2].rstrip(" \n").endswith(", writing") and len(shown[2].rstrip("\n")) == len(shown[1])
        # Through an index: the files counted as they are stored, then the
        # writing and the indexes, the last line all of them.
        text.clear()
        count = len(list(folder.rglob("*.rif")))
        index.index(str(tmp_path / "p.db"), [str(folder)], threads=4, out=Terminal())
        shown = [s.split("\n")[0].rstrip() for s in "".join(text).split("\r")[1:]]
        done = [int(re.search(r"\] (\d+)/", s).group(1)) for s in shown]
        assert done == sorted(done) and done[-1] == count
        assert any(s.endswith(", writing") for s in shown) and shown[-1].endswith(", making indexes")

    def test_ctrl_c_ends_with_a_line_and_130_leaving_whole_files(self, cases, tmp_path):
        big = tmp_path / "big"
        big.mkdir()
        for k in range(3000):
            shutil.copy(cases / "story.rif", big / f"{k:04}.rif")
        db = tmp_path / "big.db"
        p = subprocess.Popen([sys.executable, "-m", "rifcat.index", str(db), str(big)], env=PYTHON_ENV,
                             stderr=subprocess.PIPE)
        # Once some files are stored, and long before the last.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            try:
                if rows(db, "SELECT count(*) FROM files")[0][0] > 0:
                    break
            except sqlite3.Error:
                pass
            time.sleep(0.02)
        p.send_signal(signal.SIGINT)
        assert p.wait() == 130
        assert p.stderr.read().decode().splitlines()[-1] == (
            "python3 -m rifcat.index: interrupted; the files stored so far are kept whole")
        assert rows(db, "PRAGMA integrity_check") == [("ok",)]
        per_file = rows(db, "SELECT count(*) FROM sections GROUP BY file_id")
        assert all(n == per_file[0] for n in per_file) if per_file else True


def make_rif(path, sections):
    """A support file of `sections`, (name, text) pairs, made by the
    project's encoder."""
    args = [str(BUILD / "make-rif"), str(path)]
    for k, (name, text) in enumerate(sections):
        content = path.parent / f".{path.name}.{k}"
        content.write_text(text)
        args += [name, str(content)]
    subprocess.run(args, check=True)
    return path


def export(clock, version, body):
    return f"# {clock} by RouterOS {version}\n# serial number = HE0123456\n#\n{body}"


class TestRouters:
    @pytest.fixture()
    def fleet(self, tmp_path):
        folder = tmp_path / "fleet"
        folder.mkdir()
        make_rif(folder / "a-first.rif", [
            ("export", export("jan/01/2025 10:00:00", "7.15", "/ip dns\nset allow-remote-requests=yes\n")),
            ("system routerboard print", "       model: RB5009UG+S+\nserial-number: HE0123456\n")])
        make_rif(folder / "b-later.rif", [
            ("export", export("feb/01/2025 10:00:00", "7.16 (stable)",
                              "/ip dns\nset allow-remote-requests=no\n/ip socks\nset enabled=yes\n"
                              "/system identity\nset name=core\n"))])
        make_rif(folder / "c-other.rif", [
            ("export", "# mar/01/2025 10:00:00 by RouterOS 7.16\n/system identity\nset name=edge\n"),
            ("system resource print", "board-name: hAP ac^2\n")])
        make_rif(folder / "d-unknown.rif", [("log print", "jan/01/2025 10:00:00 system,info hello\n")])
        db = tmp_path / "fleet.db"
        assert run(db, folder)[0] == 0
        return folder, db

    def test_one_row_per_router_and_each_file_linked(self, fleet):
        folder, db = fleet
        assert rows(db, "SELECT router_id, key, identity, model, serial, software_id, first_clock, last_clock, "
                        "files FROM routers ORDER BY router_id") == [
            (1, "serial HE0123456", "core", "RB5009UG+S+", "HE0123456", None, "2025-01-01T10:00:00",
             "2025-02-01T10:00:00", 2),
            (2, "identity edge, model hAP ac^2", "edge", "hAP ac^2", None, None, "2025-03-01T10:00:00",
             "2025-03-01T10:00:00", 1)]
        assert rows(db, "SELECT path, router_id FROM files ORDER BY path") == [
            (str(folder / "a-first.rif"), 1), (str(folder / "b-later.rif"), 1), (str(folder / "c-other.rif"), 2),
            (str(folder / "d-unknown.rif"), None)]
        # A file gone, and its router's row follows.
        (folder / "c-other.rif").unlink()
        run(db, folder, prune=True)
        assert rows(db, "SELECT key FROM routers") == [("serial HE0123456",)]

    def test_what_changed_on_a_router(self, fleet, capsys):
        folder, db = fleet
        assert rows(db, "SELECT router_id, change, what, subject, before, after FROM changes ORDER BY change, what") == [
            (1, "finding gone", "dns-open-resolver", "", "The DNS server answers remote requests, and the export "
                                                         "shows no firewall filter", None),
            (1, "finding new", "socks-enabled", "", None, "A SOCKS proxy is enabled"),
            # The export's records, by what names them.
            (1, "record added", "/ip socks #1", "", None, None),
            (1, "record added", "/system identity name=core", "", None, None),
            (1, "record changed", "/ip dns #1", "allow-remote-requests", "yes", "no"),
            (1, "version", "version", "", "7.15", "7.16 (stable)")]
        first = (f"router 1: serial HE0123456 (core)\n"
                 f"  2025-01-01T10:00:00 -> 2025-02-01T10:00:00: {folder / 'a-first.rif'} -> {folder / 'b-later.rif'}\n"
                 "    finding gone: dns-open-resolver: The DNS server answers remote requests, and the export shows "
                 "no firewall filter\n"
                 "    finding new: socks-enabled: A SOCKS proxy is enabled\n"
                 "    version: 7.15 -> 7.16 (stable)\n"
                 "    record added: /ip socks #1\n"
                 "    record added: /system identity name=core\n"
                 "    record changed: /ip dns #1: allow-remote-requests: \"yes\" -> \"no\"\n")
        second = "router 2: identity edge, model hAP ac^2\n  one file: nothing to compare\n"
        for asked, status, out in [((), 0, first + second), (("HE0123456",), 0, first), (("2",), 0, second),
                                   (("edge",), 0, second), (("nobody",), 2, "")]:
            assert index.main([str(db), "--changes", *asked]) == status, asked
            got = capsys.readouterr()
            assert got.out == out, asked
            if status:
                assert got.err == f"python3 -m rifcat.index: no router 'nobody' in {db}\n"

    def test_a_file_between_two_others_makes_two_pairs_of_one(self, fleet):
        folder, db = fleet
        make_rif(folder / "a2-between.rif", [
            ("export", export("jan/15/2025 10:00:00", "7.15.3", "/ip dns\nset allow-remote-requests=no\n"))])
        assert run(db, folder)[0] == 0
        paths = dict(rows(db, "SELECT id, path FROM files"))
        pairs = rows(db, "SELECT DISTINCT before_file, after_file FROM changes WHERE router_id = 1")
        assert sorted((paths[b].rsplit("/", 1)[1], paths[a].rsplit("/", 1)[1]) for b, a in pairs) == [
            ("a-first.rif", "a2-between.rif"), ("a2-between.rif", "b-later.rif")]
        assert rows(db, "SELECT count(*) FROM compared") == [(2,)]

    def test_the_readmes_queries_run_as_written(self, fleet, capsys):
        folder, db = fleet
        readme = (SOURCE / "README.md").read_text()
        queries = re.findall(r'^sqlite3 support\.db "((?:[^"\\]|\\.)*)"', readme, re.M)
        assert len(queries) >= 9
        with sqlite3.connect(db) as con:
            for query in queries:
                con.execute(query.replace('\\"', '"')).fetchall()
        commands = re.findall(r"^python3 -m rifcat\.index support\.db (--changes .*)$", readme, re.M)
        assert commands
        for command in commands:
            assert index.main([str(db), *command.split()]) == 0
        assert "version: 7.15 -> 7.16 (stable)" in capsys.readouterr().out
