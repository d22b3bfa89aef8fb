"""A file's rows as the index's tables hold them (rifcat.tables), made from
a file that rifcat reads: what the index writes, and rifcat.dask's frames."""

from __future__ import annotations

from typing import Iterator

from .. import RifFile, Section, Story, _rifcat

# Rows are made this many at a time.
BATCH = 10000


def record_rows(section: Section) -> Iterator[tuple]:
    """A section's records as the records table holds them: (section,
    record, line, menu, key, value, verb, target, field_line, number,
    flags, comment, note), a row per field; a print's records have the
    menu that the section's name says it prints."""
    printed = None if section.name is None else _rifcat.printed_menu(section.name)
    for k, r in enumerate(section.records() or ()):
        menu = r.menu if r.menu is not None else printed
        flags = ",".join(r.flag_names)
        for (key, value), line in zip(r.fields, r.lines):
            yield (section.index, k + 1, r.line, menu, key, value, r.verb, r.target, line, r.index, flags,
                   r.comment, r.note)


def fact_rows(f: RifFile) -> list[tuple]:
    """A file's facts as the facts table holds them: (key, value, section,
    line)."""
    return [(key, fact.value, fact.section, fact.line) for key, fact in f.facts().items()]


def finding_rows(f: RifFile) -> tuple[list[tuple], list[tuple]]:
    """A file's findings as the findings table holds them: (finding,
    severity, title, detail, subject, total, section, line), at each one's
    first evidence; and every piece of their evidence as the
    finding_evidence table holds it: (finding, subject, place, section,
    line), `place` from 1 in the finding's order."""
    found = f.findings()
    findings: list[tuple] = [(x.id, x.severity, x.title, x.detail, x.subject, x.total,
                 *(x.evidence[0] if x.evidence else (None, None))) for x in found]
    evidence: list[tuple] = [(x.id, x.subject, k + 1, section, line)
                for x in found for k, (section, line) in enumerate(x.evidence)]
    return findings, evidence


def entry_rows(story: Story) -> Iterator[list[tuple]]:
    """The story's entries, a batch at a time, as the entries table holds
    them: (time, written, severity, topics, message, section, line)."""
    for first in range(0, story.size(), BATCH):
        values = story.entry_values(first, BATCH, 0, 0)
        yield [values[at + 2:at + 9] for at in range(0, len(values), 9)]
