"""Records: what RouterOS printed, as data.

A section that holds the output of a ``print`` (a table, a detail or terse
listing, or one item's ``key: value`` lines) or the export of the
configuration reads as one :class:`Records`, by the same C++ rules as the
viewer's Table view::

    import rifcat

    with rifcat.open("supout.rif") as f:
        for section in f:
            records = section.records()
            if records is not None and records.form == "table":
                for record in records:
                    print(record.index, record.get("name"))

``rifcat.parse_records(text)`` reads any such text, for example captured
over SSH.
"""

from __future__ import annotations

from typing import Iterable, Iterator, Optional, Sequence, Union, overload

from . import _rifcat

__all__ = ["Record", "Records", "parse_records"]

_Fields = tuple[tuple[str, Optional[str]], ...]


class Record:
    """One record: a row, an item, or a command of the export.

    ``line`` is the first line of the text that it is made of, from 1;
    ``index`` the item number printed, or None; ``flags`` the flag
    characters set on it, in the legend's order, and ``flag_names`` the
    same as the legend names them (``("disabled", "running")``; a
    character the legend does not name stands for itself); ``comment`` from ``;;;``
    or a ``comment=`` pair, or None; ``note`` the export's ``#`` lines
    above a command, or None; ``fields`` its (key, value) pairs in printed
    order, keys lower-cased, the value None for an export's bare token.
    ``menu``, ``verb`` and ``target`` are the export's (``/ip address``,
    ``set``, ``[ find default-name=ether1 ]``), or None. ``lines`` holds
    the line of each field, in the order of ``fields``: the line that its
    key stands on, which for an item or an export command wrapped over
    lines is not always ``line``; ``line_of(key)`` gives a key's.

    ``record["key"]`` gives the first value of a key (KeyError when it has
    none), and ``get()`` gives it or a default.
    """

    __slots__ = ("line", "index", "flags", "comment", "note", "menu", "verb", "target", "fields",
                 "lines", "flag_names")

    def __init__(self, line: int, index: Optional[int], flags: str, comment: Optional[str],
                 note: Optional[str], menu: Optional[str], verb: Optional[str],
                 target: Optional[str], fields: Iterable[tuple[str, Optional[str]]],
                 lines: Iterable[int] = (), flag_names: Union[str, Iterable[str]] = ()) -> None:
        self.line, self.index, self.flags = line, index, flags
        self.comment, self.note = comment, note
        self.menu, self.verb, self.target = menu, verb, target
        self.fields: _Fields = tuple(fields)
        self.lines: tuple[int, ...] = tuple(lines) or (line,) * len(self.fields)
        if isinstance(flag_names, str):
            flag_names = flag_names.split(",") if flag_names else ()
        self.flag_names: tuple[str, ...] = tuple(flag_names) or tuple(flags)

    def get(self, key: str, default: Optional[str] = None) -> Optional[str]:
        """The first value of ``key``, or ``default`` when it has none."""
        for k, value in self.fields:
            if k == key and value is not None:
                return value
        return default

    def line_of(self, key: str) -> Optional[int]:
        """The line of the first field of ``key``, or None when it has none."""
        for (k, _), line in zip(self.fields, self.lines):
            if k == key:
                return line
        return None

    def __getitem__(self, key: str) -> str:
        value = self.get(key)
        if value is None:
            raise KeyError(key)
        return value

    def __contains__(self, key: object) -> bool:
        return any(k == key for k, _ in self.fields)

    def keys(self) -> list[str]:
        """The keys in printed order, each once."""
        return list(dict.fromkeys(k for k, _ in self.fields))

    def as_dict(self) -> dict[str, Optional[str]]:
        """The fields as a dict: each key's first value."""
        out: dict[str, Optional[str]] = {}
        for k, value in self.fields:
            out.setdefault(k, value)
        return out

    def __eq__(self, other: object) -> bool:
        if not isinstance(other, Record):
            return NotImplemented
        return all(getattr(self, a) == getattr(other, a) for a in self.__slots__)

    def __repr__(self) -> str:
        place = f" #{self.index}" if self.index is not None else ""
        return f"<rifcat.Record line {self.line}{place} {dict(self.as_dict())!r}>"


class Records(Sequence[Record]):
    """The records of one text, in text order: a sequence of
    :class:`Record`.

    ``form`` is ``"table"``, ``"detail"``, ``"terse"``, ``"item"`` or
    ``"export"``; ``flags`` the legend as (character, name) pairs in its
    order, names lower-cased; ``header`` an export's header comment lines
    without their ``# ``.
    """

    __slots__ = ("form", "flags", "header", "_records")

    def __init__(self, form: str, flags: Iterable[tuple[str, str]], header: Iterable[str],
                 records: Iterable[Record]) -> None:
        self.form = form
        self.flags: tuple[tuple[str, str], ...] = tuple(flags)
        self.header: tuple[str, ...] = tuple(header)
        self._records: list[Record] = list(records)

    @overload
    def __getitem__(self, i: int) -> Record: ...
    @overload
    def __getitem__(self, i: slice) -> list[Record]: ...

    def __getitem__(self, i: Union[int, slice]) -> Union[Record, list[Record]]:
        return self._records[i]

    def __len__(self) -> int:
        return len(self._records)

    def __iter__(self) -> Iterator[Record]:
        return iter(self._records)

    def as_dicts(self, meta: bool = False) -> list[dict[str, object]]:
        """A dict a record, each key's first value, for
        ``pandas.DataFrame(records.as_dicts())``. With ``meta``, each dict
        also has ``_line``, ``_index``, ``_flags`` and ``_comment``, and for
        the export ``_menu``, ``_verb`` and ``_target``."""
        out = []
        for r in self._records:
            row: dict[str, object] = {}
            if meta:
                row.update(_line=r.line, _index=r.index, _flags=r.flags, _comment=r.comment)
                if self.form == "export":
                    row.update(_menu=r.menu, _verb=r.verb, _target=r.target)
            row.update(r.as_dict())
            out.append(row)
        return out

    def __repr__(self) -> str:
        return f"<rifcat.Records {self.form} of {len(self._records)}>"


def _records_of(answer: tuple) -> Optional[Records]:
    form, flags, header, records = answer
    if not form:
        return None
    return Records(form, flags, header, (Record(*r) for r in records))


def read_pieces(pieces: Iterable[bytes]) -> Optional[Records]:
    """The records of a text given in pieces, as parse_records reads them."""
    reader = _rifcat.RecordsReader()
    for piece in pieces:
        reader.feed(piece)
    return _records_of(reader.finish())


def parse_records(text: Union[str, bytes, bytearray, memoryview]) -> Optional[Records]:
    """The records of RouterOS's output in ``text`` (a ``str``, or bytes as
    printed, where a byte that is not UTF-8 reads as U+FFFD), or None when
    it is free text."""
    if isinstance(text, str):
        text = text.encode("utf-8", "surrogateescape")
    return read_pieces([text])
