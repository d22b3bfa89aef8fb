"""The Python module against the command line it must agree with: the
report, the sections, the bounds, ``python3 -m rifcat``, the errors and the
story."""

import builtins
import concurrent.futures
import datetime
import errno
import io
import json
import os
import pathlib
import pydoc
import re
import shutil
import signal
import subprocess
import sys

import pytest

import rifcat
from conftest import PYTHON_ENV, SANITIZED, SOURCE, case_files

MIB = 1 << 20


def cli(binary, *args, stdout=subprocess.PIPE):
    return subprocess.run([binary, *args], stdout=stdout, stderr=subprocess.PIPE)


def report_of_sections(path, **options) -> bytes:
    """The command line's report, put together from the sections alone."""
    out = []
    with rifcat.open(path, **options) as f:
        for s in f:
            if s.name is not None:
                out.append(b"== SECTION " + s.name + b"\n")
            if s.error is not None:
                out.append(b"Error decoding RIF section: " + s.error.encode() + b"\n")
            else:
                assert len(s.content) == s.size
                out.append(s.content + b"\n\n")
    return b"".join(out)


class TestAgreesWithTheCommandLine:
    def test_report_and_sections_on_every_case(self, binary, cases):
        for path in case_files(cases):
            expected = cli(binary, path)
            assert expected.returncode == 0, path
            assert rifcat.report(path) == expected.stdout, path
            assert report_of_sections(path) == expected.stdout, path

    def test_content_that_holds_the_reports_own_lines(self, cases):
        with rifcat.open(cases / "report-lines.rif") as f:
            sections = [(s.index, s.name, s.content, s.error) for s in f]
        assert sections == [
            (1, b"first", b"a line\n== SECTION second\nError decoding RIF section: none\n\n", None),
            (2, b"second", b"abc", None),
            (3, b"third", b"no line feed at the end", None),
        ]

    @pytest.mark.parametrize("case, name, error", [
        ("bad-checksum.rif", b"checksum", "zlib: invalid checksum"),
        ("no-zero-byte.rif", None, "missing zero byte after section name"),
        ("empty-section.rif", None, "Empty section data"),
        ("header-cut.rif", None, None),  # whatever the command line says
    ])
    def test_a_failed_section_is_a_value(self, binary, cases, case, name, error):
        with rifcat.open(cases / case) as f:
            (s,) = list(f)
        assert (s.name, s.content, s.text()) == (name, None, None)
        printed = cli(binary, cases / case).stdout.decode()
        assert printed.endswith(f"Error decoding RIF section: {s.error}\n")
        if error is not None:
            assert s.error == error
        with pytest.raises(ValueError, match="failed"):
            s.chunks()

    def test_text(self, cases):
        with rifcat.open(cases / "not-utf8.rif") as f:
            (s,) = list(f)
        assert "\ufffd" in s.text() and s.text() == s.content.decode("utf-8", "replace")
        with pytest.raises(UnicodeDecodeError):
            s.text("strict")

    def test_threads_decode_the_same_as_one(self, cases):
        paths = case_files(cases)
        alone = [report_of_sections(p) for p in paths]
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            assert list(pool.map(report_of_sections, paths * 2)) == alone * 2

    def test_one_file_object_shared_by_threads(self, cases):
        with rifcat.open(cases / "many-pieces.rif") as f:
            with concurrent.futures.ThreadPoolExecutor(4) as pool:
                got = list(pool.map(lambda _: [(s.index, s.size) for s in f], range(4)))
        indexes = sorted(i for part in got for i, _ in part)
        with rifcat.open(cases / "many-pieces.rif") as f:
            assert indexes == [s.index for s in f]


class TestMainModule:
    @pytest.mark.parametrize("args", [
        ["{good}"], ["{missing}"], ["{folder}"], [], ["{good}", "{good}"], [""], ["{crlf}"],
    ])
    def test_as_the_binary(self, binary, cases, tmp_path, args):
        names = {"good": cases / "good.rif", "crlf": cases / "crlf.rif",
                 "missing": tmp_path / "missing.rif", "folder": tmp_path}
        argv = [a.format(**names) for a in args]
        want = cli(binary, *argv)
        got = subprocess.run([sys.executable, "-m", "rifcat", *argv], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=PYTHON_ENV)
        assert (got.stdout, got.stderr, got.returncode) == (want.stdout, want.stderr, want.returncode)

    def test_usage_names_rifcat(self):
        got = subprocess.run([sys.executable, "-m", "rifcat"], stdout=subprocess.PIPE, env=PYTHON_ENV)
        assert got.stdout == b"Usage: rifcat /path/to/supout.rif\n" and got.returncode == 1

    def test_a_closed_pipe(self, binary, cases):
        read, write = os.pipe()
        os.close(read)
        try:
            want = subprocess.run([binary, cases / "good.rif"], stdout=write)
            got = subprocess.run([sys.executable, "-m", "rifcat", cases / "good.rif"], stdout=write,
                                 env=PYTHON_ENV)
        finally:
            os.close(write)
        assert got.returncode == want.returncode == -signal.SIGPIPE

    def test_a_write_error(self, binary, cases):
        with open("/dev/full", "wb") as full:
            want = cli(binary, cases / "good.rif", stdout=full)
            got = subprocess.run([sys.executable, "-m", "rifcat", cases / "good.rif"], stdout=full,
                                 stderr=subprocess.PIPE, env=PYTHON_ENV)
        assert (got.stderr, got.returncode) == (want.stderr, want.returncode) == (
            b"Error writing output: no space left on device\n", 1)


class TestOpening:
    @pytest.mark.parametrize("kind", [str, bytes, pathlib.Path])
    def test_path_types(self, cases, kind):
        path = cases / "good.rif"
        with rifcat.open(kind(os.fsencode(path)) if kind is bytes else kind(path)) as f:
            assert [s.name for s in f] == [b"system resource print", b"abc"]
        assert rifcat.report(kind(os.fsencode(path)) if kind is bytes else kind(path)) == \
            rifcat.report(path)

    @pytest.mark.parametrize("what, exception, code", [
        ("missing", FileNotFoundError, errno.ENOENT),
        ("folder", IsADirectoryError, errno.EISDIR),
        ("under-a-file", NotADirectoryError, errno.ENOTDIR),
    ])
    def test_errors_as_open_raises_them(self, cases, tmp_path, what, exception, code):
        path = {"missing": tmp_path / "missing.rif", "folder": tmp_path,
                "under-a-file": cases / "good.rif" / "x"}[what]
        for call in (rifcat.open, rifcat.report):
            with pytest.raises(exception) as raised:
                call(path)
            assert (raised.value.errno, raised.value.filename) == (code, path)

    def test_closed(self, cases):
        f = rifcat.open(cases / "good.rif")
        first = next(f)
        f.close()
        assert f.closed and first.content is not None
        with pytest.raises(ValueError, match="closed"):
            next(f)
        with pytest.raises(ValueError, match="closed"):
            f.entries()

    def test_the_end_stays_the_end(self, cases):
        with rifcat.open(cases / "good.rif") as f:
            assert len(list(f)) == 2
            assert list(f) == []


PEAK = """
import sys, rifcat
total = 0
source = open(sys.argv[1], "rb") if sys.argv[4:] == ["fileobj"] else sys.argv[1]
with rifcat.open(source, max_content=int(sys.argv[2])) as f:
    for s in f:
        print(s.index, s.content is None, s.size, s.error)
        if sys.argv[3] == "chunks":
            zeros = bytes(1 << 20)
            for piece in s.chunks():
                assert piece == zeros[:len(piece)]
                total += len(piece)
            print("chunks", total)
# The high-water mark of this process's own memory: ru_maxrss would count
# the parent's from before exec too.
with open("/proc/self/status") as status:
    print("peak", next(int(l.split()[1]) * 1024 for l in status if l.startswith("VmHWM:")))
"""


def peak_of(path, max_content, chunks=False, source="path"):
    """What a new interpreter saw of the file's sections, and its peak
    memory, in all and over what it takes before it reads a byte; the file
    opened by its path, or as a file object."""
    out = subprocess.run([sys.executable, "-c", PEAK, path, str(max_content),
                          "chunks" if chunks else "-", source], stdout=subprocess.PIPE, check=True)
    lines = out.stdout.decode().splitlines()
    before = subprocess.run([sys.executable, "-c", PEAK, os.devnull, "0", "-"],
                            stdout=subprocess.PIPE, check=True)
    base = int(before.stdout.decode().split()[-1])
    peak = int(lines[-1].split()[1])
    return lines[:-1], peak, peak - base


measures_memory = pytest.mark.skipif(
    SANITIZED, reason="the sanitizers' own memory is no measure of the module's")


class TestBounds:
    @measures_memory
    @pytest.mark.parametrize("source", ["path", "fileobj"])
    def test_the_bomb_with_the_defaults(self, bomb_maker, source):
        seen, peak, _ = peak_of(bomb_maker("4"), rifcat.DEFAULT_MAX_CONTENT, source=source)
        assert seen == [f"1 True {4 << 30} None"]
        assert peak < 320 * MIB

    @measures_memory
    def test_a_content_over_the_limit_read_in_pieces(self, bomb_maker):
        seen, _, added = peak_of(bomb_maker("600M"), MIB, chunks=True)
        assert seen == [f"1 True {600 * MIB} None", f"chunks {600 * MIB}"]
        assert added < MIB + 64 * MIB

    @measures_memory
    def test_a_content_at_the_limit_held_once(self, bomb_maker):
        seen, _, added = peak_of(bomb_maker("600M"), 600 * MIB)
        assert seen == [f"1 False {600 * MIB} None"]
        assert added < 600 * MIB + 64 * MIB

    @pytest.mark.parametrize("case", ["good.rif", "streamed.rif", "binary.rif", "empty-content.rif"])
    def test_the_limit_to_the_byte(self, cases, case):
        with rifcat.open(cases / case) as f:
            whole = [s for s in f if s.error is None]
        for s in whole:
            for limit, held in [(s.size, True), (s.size - 1, False)]:
                if limit < 0:
                    continue
                with rifcat.open(cases / case, max_content=limit) as f:
                    t = next(t for t in f if t.index == s.index)
                assert (t.content is not None, t.size, t.error) == (held, s.size, None)
                for size in (1 << 20, 1000):
                    assert b"".join(t.chunks(size)) == s.content
                    assert all(len(p) <= size for p in t.chunks(size))


def expected_story():
    return json.loads((SOURCE / "tests" / "story_expected.json").read_text())


class TestStory:
    """The same file and the same expectations as the viewer's story."""

    def test_summary_facts_and_clock(self, cases):
        want = expected_story()["story"]
        with rifcat.open(cases / "story.rif") as f:
            entries = f.entries()
            assert f.clock == datetime.datetime.fromisoformat(want["clock"])
            assert {k: v._asdict() for k, v in f.facts().items()} == want["facts"]
        assert len(entries) == want["entries"]
        assert {s: sum(e.severity == s for e in entries) for s in rifcat.SEVERITIES} == \
            want["severities"]
        times = [e.time for e in entries if e.time is not None]
        assert (min(times).isoformat(), max(times).isoformat()) == (want["first"], want["last"])
        assert len(entries) - len(times) == want["untimed"]
        assert sum(t.year < 2000 for t in times) == want["beforeClock"]
        assert min(t for t in times if t.year >= 2000).isoformat() == want["firstSet"]

    def test_the_order(self, cases):
        with rifcat.open(cases / "story.rif") as f:
            got = [[e.section, e.line, e.time.isoformat()] for e in f.entries()]
        assert got == expected_story()["order"]

    def test_the_queries(self, cases):
        with rifcat.open(cases / "story.rif") as f:
            for query, want in expected_story()["queries"]:
                args = {"start" if k == "from" else "end" if k == "to" else k: v
                        for k, v in query.items()}
                assert [[e.section, e.line] for e in f.entries(**args)] == want, query

    def test_an_entry(self, cases):
        with rifcat.open(cases / "story.rif") as f:
            (e,) = f.entries(text="kernel failure")
            assert e == rifcat.Entry(datetime.datetime(2025, 1, 1, 0, 0, 5), "jan/01 00:00:05",
                                     ("system", "critical"), "critical",
                                     "watchdog rebooted the router\n  after a kernel failure", 1, 2)
            assert f.entries(start=datetime.datetime(2025, 1, 2, 0, 16)) == f.entries(
                start="2025-01-02T00:16:00")

    def test_bad_queries(self, cases):
        with rifcat.open(cases / "story.rif") as f:
            with pytest.raises(ValueError, match="no severity"):
                f.entries(severities=["fatal"])
            with pytest.raises(ValueError):
                f.entries(start="yesterday")

    @pytest.mark.parametrize("case", ["empty-content.rif", "binary.rif", "empty.rif", "bad-checksum.rif"])
    def test_files_without_a_story(self, cases, case):
        with rifcat.open(cases / case) as f:
            assert (f.entries(), f.clock) == ([], None)

    def test_the_story_does_not_disturb_iteration(self, cases):
        with rifcat.open(cases / "story.rif") as f:
            first = next(f)
            assert len(f.entries()) == 8
            assert [first.index] + [s.index for s in f] == list(range(1, 8))


class OnlyRead:
    """A stream with read() alone, that gives at most `most` bytes a call,
    and can fail with `fail` once `after` bytes are read."""

    def __init__(self, data, most=7, after=None, fail=None):
        self.data, self.at, self.most, self.after, self.fail = data, 0, most, after, fail

    def read(self, n):
        if self.after is not None and self.at >= self.after:
            raise self.fail
        piece = self.data[self.at:self.at + min(n, self.most)]
        self.at += len(piece)
        return piece


def sections_of(f):
    with f:
        return [(s.index, s.name, s.content, s.size, s.error) for s in f]


class TestFromMemory:
    """A file read from a file object or from memory gives what its path gives."""

    SOURCES = {
        "bytes": lambda data, path: rifcat.open_bytes(data),
        "bytearray": lambda data, path: rifcat.open_bytes(bytearray(data)),
        "memoryview": lambda data, path: rifcat.open_bytes(memoryview(data)),
        "BytesIO": lambda data, path: rifcat.open(io.BytesIO(data)),
        "an open file": lambda data, path: rifcat.open(builtins.open(path, "rb")),
        "read() alone, 7 bytes a call": lambda data, path: rifcat.open(OnlyRead(data)),
    }

    @pytest.mark.parametrize("source", SOURCES)
    def test_sections_on_every_case(self, cases, source):
        for path in case_files(cases):
            data = path.read_bytes()
            if source == "read() alone, 7 bytes a call" and len(data) > MIB:
                continue
            assert sections_of(self.SOURCES[source](data, path)) == sections_of(rifcat.open(path)), path

    @pytest.mark.parametrize("source", ["bytes", "BytesIO", "an open file"])
    def test_the_story(self, cases, source):
        path = cases / "story.rif"
        want = rifcat.open(path)
        with self.SOURCES[source](path.read_bytes(), path) as f:
            first = next(f)
            assert (f.entries(), f.facts(), f.clock) == (want.entries(), want.facts(), want.clock)
            # The iteration goes on where it was.
            assert [s.index for s in f] == list(range(first.index + 1, len(sections_of(want)) + 1))

    def test_the_story_of_a_stream_that_cannot_seek(self, cases):
        with rifcat.open(OnlyRead((cases / "story.rif").read_bytes())) as f:
            with pytest.raises(io.UnsupportedOperation, match="seekable"):
                f.entries()

    def test_a_file_objects_own_failure(self, cases):
        data = (cases / "story.rif").read_bytes()
        f = rifcat.open(OnlyRead(data, most=1 << 20, after=1, fail=OSError(errno.EIO, "gone")))
        with pytest.raises(OSError) as raised:
            list(f)
        assert raised.value.errno == errno.EIO

    @pytest.mark.parametrize("given, exception", [
        (42, TypeError),
        (b"/no/such/file.rif", FileNotFoundError),  # bytes given to open() stay a path
    ])
    def test_what_open_takes(self, given, exception):
        with pytest.raises(exception):
            rifcat.open(given)

    def test_a_buffer_that_is_not_contiguous(self):
        with pytest.raises((BufferError, ValueError, TypeError)):
            rifcat.open_bytes(memoryview(bytes(8))[::2])


class TestRecords:
    TABLE = ("Flags: X - disabled, R - running\n"
             " #    NAME     MTU\n"
             " 0  R ether1   1500\n"
             " 1 X  ;;; spare\n"
             "      ether2   1500\n")

    @pytest.mark.parametrize("text", [TABLE, TABLE.encode(), bytearray(TABLE.encode()),
                                      memoryview(TABLE.encode())])
    def test_a_table_from_any_text(self, text):
        records = rifcat.parse_records(text)
        assert (records.form, records.flags, records.header) == (
            "table", (("X", "disabled"), ("R", "running")), ())
        assert [(r.line, r.index, r.flags, r.comment, r.fields) for r in records] == [
            (3, 0, "R", None, (("name", "ether1"), ("mtu", "1500"))),
            (4, 1, "X", "spare", (("name", "ether2"), ("mtu", "1500"))),
        ]
        assert records[1]["name"] == "ether2" and records[1].get("nothing", "-") == "-"
        assert (records[0].flag_names, records[1].flag_names) == (("running",), ("disabled",))
        with pytest.raises(KeyError):
            records[0]["nothing"]
        assert records.as_dicts() == [{"name": "ether1", "mtu": "1500"},
                                      {"name": "ether2", "mtu": "1500"}]
        assert records.as_dicts(meta=True)[1] == {
            "_line": 4, "_index": 1, "_flags": "X", "_comment": "spare",
            "name": "ether2", "mtu": "1500"}

    def test_the_export(self):
        records = rifcat.parse_records(
            b"# 2023-07-21 09:42:42 by RouterOS 7.12\n/interface ethernet\n"
            b"# poe-out status: short_circuit\nset [ find default-name=ether1 ] name=caf\\C3\\A9 !x\n")
        assert records.header == ("2023-07-21 09:42:42 by RouterOS 7.12",)
        (r,) = records
        assert (r.line, r.menu, r.verb, r.target, r.note, r.fields) == (
            3, "/interface ethernet", "set", "[ find default-name=ether1 ]",
            "poe-out status: short_circuit", (("name", "café"), ("!x", None)))
        assert r.get("!x") is None and "!x" in r
        assert records.as_dicts(meta=True)[0]["_verb"] == "set"

    @pytest.mark.parametrize("text, key, line", [
        ("     uptime: 1d\nfree-memory: 31.9MiB\n", "free-memory", 2),
        ("/ip firewall filter\nadd action=accept chain=\\\n    input protocol=tcp\n",
         "protocol", 3),
        ("/ip firewall filter\nadd action=accept\n", "nothing", None),
    ])
    def test_each_field_has_its_line(self, text, key, line):
        (r,) = rifcat.parse_records(text)
        assert len(r.lines) == len(r.fields)
        assert r.line_of(key) == line

    @pytest.mark.parametrize("text", ["", "just words\n", b"\xff\xfe"])
    def test_free_text_has_none(self, text):
        assert rifcat.parse_records(text) is None

    def test_a_byte_that_is_not_utf8(self):
        (r,) = rifcat.parse_records(b"0 name=\xe9t\xe9\n")
        assert r["name"] == "\ufffdt\ufffd"

    @pytest.mark.parametrize("max_content", [rifcat.DEFAULT_MAX_CONTENT, 1])
    def test_a_section_gives_the_records_of_its_content(self, cases, max_content):
        seen = set()
        for path in case_files(cases):
            with rifcat.open(path) as whole, rifcat.open(path, max_content=max_content) as f:
                for kept, section in zip(whole, f):
                    records = section.records()
                    if kept.error is not None:
                        assert records is None
                        continue
                    expected = rifcat.parse_records(kept.content)
                    assert (records is None) == (expected is None), (path, kept.index)
                    if expected is not None:
                        seen.add(expected.form)
                        assert (records.form, records.flags, records.header, list(records)) == (
                            expected.form, expected.flags, expected.header, list(expected))
        assert {"item", "export"} <= seen

    def test_the_records_of_every_section_as_the_viewer_gives_them(self, cases):
        expected = json.loads((SOURCE / "tests" / "records_expected.json").read_text())
        got = {}
        with rifcat.open(cases / "records.rif") as f:
            for s in f:
                r = s.records()
                got[str(s.index)] = None if r is None else {
                    "form": r.form, "flags": [list(x) for x in r.flags], "header": list(r.header),
                    "records": [{"line": x.line, "index": x.index, "flags": x.flags, "comment": x.comment,
                                 "note": x.note, "menu": x.menu, "verb": x.verb, "target": x.target,
                                 "fields": [list(kv) for kv in x.fields], "lines": list(x.lines)}
                                for x in r]}
        assert got == expected


class TestFindings:
    def test_a_files_findings_with_their_evidence(self, cases):
        with rifcat.open(cases / "story.rif") as f:
            found = f.findings()
        assert [(x.severity, x.id, x.title, x.evidence, x.total) for x in found] == [
            ("error", "critical-log", "1 critical log entry", ((1, 2),), 1),
            ("error", "unplanned-reboot", "The router rebooted unexpectedly (1 entry)", ((1, 2),), 1),
        ]
        assert all(isinstance(x, rifcat.Finding) and x.detail for x in found)

    def test_the_findings_every_front_end_gives(self, cases):
        expected = json.loads((SOURCE / "tests" / "findings_expected.json").read_text())["findings"]
        with rifcat.open(cases / "findings.rif") as f:
            found = f.findings()
        assert [{"id": x.id, "severity": x.severity, "title": x.title, "detail": x.detail, "total": x.total,
                 "subject": x.subject, "evidence": [{"section": s, "line": n} for s, n in x.evidence]}
                for x in found] == expected

    def test_the_defaults_said_in_the_detail(self):
        with rifcat.open(SOURCE / "examples" / "demo.rif") as f:
            (cleartext, unrestricted) = f.findings()
        assert cleartext.id == "service-cleartext" and "the default is enabled" in cleartext.detail

    def test_the_command(self, cases, tmp_path):
        run = lambda *args: subprocess.run([sys.executable, "-m", "rifcat.findings", *args],
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=PYTHON_ENV)
        story = str(cases / "story.rif")
        done = run(story)
        assert (done.returncode, done.stdout.decode().splitlines()) == (0, [
            f"{story}: error critical-log: 1 critical log entry",
            f"{story}: error unplanned-reboot: The router rebooted unexpectedly (1 entry)"])
        done = run("--json", story, str(tmp_path / "missing.rif"))
        assert done.returncode == 1 and b"missing.rif: No such file or directory" in done.stderr
        first = json.loads(done.stdout.splitlines()[0])
        assert (first["file"], first["id"], first["evidence"], first["total"]) == (story, "critical-log", [[1, 2]], 1)

    def test_the_command_walks_folders_and_ends_quietly_on_a_closed_pipe(self, cases, tmp_path):
        folder = tmp_path / "walked"
        (folder / "deeper").mkdir(parents=True)
        for k in range(200):
            shutil.copy(cases / "story.rif", folder / "deeper" / f"{k:03}.rif")
        # An export kept as text is read as the index reads it.
        (folder / "edge.rsc").write_text("# jan/02/2025 10:00:00 by RouterOS 7.16\n/ip socks\nset enabled=yes\n")
        done = subprocess.run([sys.executable, "-m", "rifcat.findings", str(folder)],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=PYTHON_ENV)
        lines = done.stdout.decode().splitlines()
        assert done.returncode == 0 and len(lines) == 401
        assert lines[:2] == [f"{folder / 'edge.rsc'}: error socks-enabled: A SOCKS proxy is enabled",
                             f"{folder / 'deeper' / '000.rif'}: error critical-log: 1 critical log entry"]
        # A reader that goes after the first line: no traceback, no word.
        reader = subprocess.Popen([sys.executable, "-m", "rifcat.findings", str(folder)],
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=PYTHON_ENV)
        reader.stdout.readline()
        reader.stdout.close()
        assert reader.wait() == -signal.SIGPIPE
        assert reader.stderr.read() == b""


class TestTheModulesFace:
    def test_version_names_and_help(self):
        version = re.search(r"project\(rifcat VERSION ([0-9.]+)", (SOURCE / "CMakeLists.txt").read_text()).group(1)
        assert rifcat.__version__ == version
        assert all(not name.startswith("_") or name == "__version__" for name in dir(rifcat))
        assert {"open", "Records", "Finding", "index", "dask"} <= set(dir(rifcat))
        text = pydoc.render_doc(rifcat, renderer=pydoc.plaintext)
        assert "records()" in rifcat.__doc__ and "findings()" in rifcat.__doc__
        assert not re.search(r"'_[A-Za-z]", text), "help() names a private type"
