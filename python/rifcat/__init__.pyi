# Types of the rifcat module, for editors and type checkers.
import datetime
import os
from .records import Record as Record, Records as Records, parse_records as parse_records
from ._rifcat import Story as Story
from typing import BinaryIO, Iterable, Iterator, NamedTuple, Optional, Union

_Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
_Buffer = Union[bytes, bytearray, memoryview]

__version__: str
_Time = Union[None, str, datetime.datetime]

DEFAULT_MAX_CONTENT: int
SEVERITIES: tuple[str, ...]
FACT_KEYS: tuple[str, ...]

class Section:
    index: int
    name: Optional[bytes]
    content: Optional[bytes]
    size: int
    error: Optional[str]
    def __init__(self, index: int, name: Optional[bytes], content: Optional[bytes], size: int,
                 error: Optional[str], source: object = ...) -> None: ...
    def text(self, errors: str = ...) -> Optional[str]: ...
    def chunks(self, size: int = ...) -> Iterator[bytes]: ...
    def records(self) -> Optional[Records]: ...

class Entry(NamedTuple):
    time: Optional[datetime.datetime]
    written: str
    topics: tuple[str, ...]
    severity: str
    message: str
    section: int
    line: int

class Finding(NamedTuple):
    id: str
    severity: str
    title: str
    detail: str
    evidence: tuple[tuple[int, int], ...]
    total: int
    subject: str = ...

class Fact(NamedTuple):
    value: str
    section: int
    line: int

class RifFile:
    name: object
    max_content: int
    def __init__(self, path: _Path, max_content: int = ...) -> None: ...
    def __enter__(self) -> RifFile: ...
    def __exit__(self, *exc: object) -> None: ...
    def __iter__(self) -> RifFile: ...
    def __next__(self) -> Section: ...
    def close(self) -> None: ...
    @property
    def closed(self) -> bool: ...
    @property
    def clock(self) -> Optional[datetime.datetime]: ...
    def facts(self) -> dict[str, Fact]: ...
    def findings(self) -> list[Finding]: ...
    def entries(self, severities: Optional[Iterable[str]] = ..., topics: Optional[Iterable[str]] = ...,
                text: Optional[str] = ..., start: _Time = ..., end: _Time = ...) -> list[Entry]: ...
    def story(self, stream: bool = ...) -> Story: ...

def open(file: Union[_Path, BinaryIO], max_content: int = ...) -> RifFile: ...
def open_bytes(data: _Buffer, max_content: int = ..., name: str = ...) -> RifFile: ...
def report(path: _Path) -> bytes: ...

class Redaction(NamedTuple):
    summary: str
    replaced: dict[str, int]
    sections: int
    changed: int
    left_out: list[tuple[bytes, str]]

def redact(src: _Path, dst: _Path, key: Optional[Union[bytes, str]] = ..., users: bool = ...,
           addresses: bool = ..., macs: bool = ..., serials: bool = ...,
           identity: bool = ...) -> Redaction: ...
