"""rifcat.redact: the copy that is safe to share, from Python and its command line."""

import subprocess
import sys

import pytest

import rifcat
from rifcat import _rifcat

from conftest import PYTHON_ENV

EXPORT = (b"# jan/02/2025 10:00:00 by RouterOS 7.16\n# serial number = HE0123456\n"
          b"/ppp secret\nadd name=bob password=\"hunter 2\" profile=default\n"
          b"/ip address\nadd address=8.8.4.4/24 interface=ether1\n")
LOG = b"jan/02 10:00:00 system,info,account user bob logged in from 8.8.4.4\n"


@pytest.fixture
def original(tmp_path):
    path = tmp_path / "supout.rif"
    path.write_bytes(_rifcat.support_section(b"export", EXPORT)
                     + _rifcat.support_section(b"log print", LOG)
                     + _rifcat.support_section(b"dump", b"\x00\x01\x02"))
    return path


def sections_of(path):
    with rifcat.open(path) as f:
        return [(s.name, s.error, s.content) for s in f]


def test_copy_replaces_and_says_what(original, tmp_path):
    out = tmp_path / "copy.rif"
    done = rifcat.redact(original, out, key=b"k", users=True, addresses=True, serials=True)
    assert done.summary == ("replaced 1 secret, 2 users, 2 addresses, 1 serial in 2 of 3 sections; "
                            "left out 1 section (1 binary)")
    assert done.replaced == {"secrets": 1, "users": 2, "addresses": 2, "macs": 0, "serials": 1,
                             "identity": 0}
    assert (done.sections, done.changed, done.left_out) == (3, 2, [(b"dump", "binary")])
    got = sections_of(out)
    assert [(name, error) for name, error, _ in got] == [
        (b"export", None), (b"log print", None), (b"redacted", None)]
    whole = b"".join(content for _, _, content in got)
    for secret in (b"hunter 2", b"bob", b"8.8.4.4", b"HE0123456"):
        assert secret not in whole
    assert got[0][2].count(b"redacted-") == 3
    assert b"left out: \"dump\" (binary)\n" in got[2][2]


def test_same_key_same_copy_and_no_key_a_random_one(original, tmp_path):
    copies = []
    for n, key in enumerate([b"k", "k", None, None]):
        out = tmp_path / f"copy{n}.rif"
        rifcat.redact(original, out, key=key)
        copies.append(out.read_bytes())
    assert copies[0] == copies[1]
    assert copies[2] != copies[0] and copies[3] != copies[2]


def test_nothing_to_replace_keeps_the_content(tmp_path):
    path = tmp_path / "plain.rif"
    path.write_bytes(_rifcat.support_section(b"resource print", b"uptime: 1d\n"))
    out = tmp_path / "copy.rif"
    done = rifcat.redact(path, out)
    assert done.summary == "replaced nothing in 0 of 1 sections"
    assert sections_of(out)[0] == (b"resource print", None, b"uptime: 1d\n")


@pytest.mark.parametrize("case", ["no section", "missing", "no folder"])
def test_failures_leave_no_copy(case, original, tmp_path):
    src = original
    out = tmp_path / "copy.rif"
    out.write_bytes(b"before")
    if case == "no section":
        src = tmp_path / "text.rif"
        src.write_bytes(b"just text\n")
        with pytest.raises(ValueError, match="not a support file: it holds no section"):
            rifcat.redact(src, out)
    elif case == "missing":
        with pytest.raises(FileNotFoundError):
            rifcat.redact(tmp_path / "none.rif", out)
    else:
        with pytest.raises(FileNotFoundError) as e:
            rifcat.redact(src, tmp_path / "no" / "copy.rif")
        assert e.value.filename == str(tmp_path / "no" / "copy.rif")
    assert out.read_bytes() == b"before"
    assert sorted(p.name for p in tmp_path.iterdir() if p.name.endswith(".part")) == []


def run(*args):
    return subprocess.run([sys.executable, "-m", "rifcat.redact", *map(str, args)],
                          capture_output=True, env=PYTHON_ENV)


def test_command_line(original, tmp_path):
    key = tmp_path / "key"
    key.write_bytes(b"k\n")
    out = tmp_path / "copy.rif"
    r = run(original, out, "--key-file", key, "--users")
    assert (r.returncode, r.stderr) == (0, b"")
    assert r.stdout == (f"{out}: replaced 1 secret, 2 users in 2 of 3 sections; "
                        "left out 1 section (1 binary)\n").encode()
    # The key file's last line end is not the key's.
    same = tmp_path / "same.rif"
    rifcat.redact(original, same, key=b"k", users=True)
    assert out.read_bytes() == same.read_bytes()


@pytest.mark.parametrize("args, said", [
    (["{tmp}/none.rif", "{tmp}/out.rif"], "{tmp}/none.rif: No such file or directory\n"),
    (["{tmp}/text.rif", "{tmp}/out.rif"],
     "{tmp}/text.rif: not a support file: it holds no section\n"),
    (["{original}", "{tmp}/no/out.rif"], "{tmp}/no/out.rif: No such file or directory\n"),
    (["{original}", "{tmp}/out.rif", "--key-file", "{tmp}/nokey"],
     "{tmp}/nokey: No such file or directory\n"),
])
def test_command_line_failures(args, said, original, tmp_path):
    (tmp_path / "text.rif").write_bytes(b"just text\n")
    fill = {"tmp": tmp_path, "original": original}
    r = run(*[a.format(**fill) for a in args])
    assert (r.returncode, r.stdout, r.stderr.decode()) == (1, b"", said.format(**fill))
    assert not (tmp_path / "out.rif").exists()


def test_the_module_is_the_function():
    import rifcat.redact as module

    assert rifcat.redact is module
    assert callable(rifcat.redact)
    assert rifcat.Redaction is module.Redaction
    assert "redact" in dir(rifcat)


def test_parts_on_threads_give_the_same_copy(original, tmp_path, monkeypatch):
    import rifcat.redact as module

    monkeypatch.setattr(module, "PART_FROM", 0)
    copies = []
    for parts in (1, 2, 3):
        monkeypatch.setattr(module, "PARTS", parts)
        out = tmp_path / f"copy{parts}.rif"
        done = rifcat.redact(original, out, key=b"k", users=True, addresses=True, serials=True)
        copies.append((out.read_bytes(), done))
    assert copies[1] == copies[0] and copies[2] == copies[0]
    assert len(_rifcat.redact_cuts(original.read_bytes(), 3)) == 2
