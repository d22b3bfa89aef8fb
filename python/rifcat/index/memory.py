"""The memory that the files read and not yet written may hold, which
bounds how far ahead of the writer the files are read."""

from __future__ import annotations

import threading

# What the files read and not yet written may hold in memory beyond the
# largest of them, about: the files are read ahead only while it is not
# reached.
MEMORY = 96 << 20
# Until a file is read, what it will hold is guessed from its size: a
# file's story and records are a few times its decoded content, which is a
# few times its size.
GUESS_PER_BYTE = 32
GUESS_LEAST = 64 << 10


def guess_of(size: int) -> int:
    """What a file of `size` bytes is taken to hold until it is read."""
    return max(GUESS_LEAST, size * GUESS_PER_BYTE)


class Budget:
    """The memory that the files read and not yet written may hold, taken
    before a file is read and given back once it is written: what they hold
    beyond the largest of them stays within the limit. So a file however
    large is read, and the next is read while it is written, if the rest
    fits."""

    def __init__(self, limit: int) -> None:
        self.limit, self.closed = limit, False
        self.held: list[int] = []
        self.changed = threading.Condition()

    def take(self, size: int, wait: bool = False) -> bool:
        """Takes `size` if it fits; with `wait`, waits for it to. Whether it
        was taken."""
        with self.changed:
            if wait:
                self.changed.wait_for(lambda: self._fits(size) or self.closed)
            if self._fits(size) or self.closed:
                self.held.append(size)
                return True
            return False

    def _fits(self, size: int) -> bool:
        return not self.held or sum(self.held) + size - max(size, *self.held) <= self.limit

    def swap(self, guessed: int, size: int) -> None:
        """What was taken as `guessed` is now `size` (0: given back)."""
        with self.changed:
            self.held.remove(guessed)
            if size:
                self.held.append(size)
            self.changed.notify_all()

    def give(self, size: int) -> None:
        if size:
            self.swap(size, 0)

    def close(self) -> None:
        """Lets every taker on: the writer has stopped."""
        with self.changed:
            self.closed = True
            self.changed.notify_all()
