"""The indexer's progress on a terminal."""

from __future__ import annotations

import sys
import threading
import time


class Progress:
    """Files stored of the total and the rate, and what is done once the
    last is read, on a terminal; nothing elsewhere until the summary. The
    writer's thread and the reading one both tell it."""

    def __init__(self, total: int, out=sys.stderr) -> None:
        self.total, self.done, self.out = total, 0, out
        self.start = time.monotonic()
        self.live = out.isatty()
        self.doing = ""
        self.shown = 0  # the length of the line on the terminal
        self.lock = threading.Lock()

    def stored(self, files: int = 1) -> None:
        with self.lock:
            self.done += files
            self._show()

    def phase(self, doing: str) -> None:
        """What is done now that every file is read: "writing", "making
        indexes"."""
        with self.lock:
            self.doing = doing
            self._show()

    def _show(self) -> None:
        if not self.live:
            return
        rate = self.done / max(time.monotonic() - self.start, 1e-9)
        width = 30
        filled = width * self.done // max(self.total, 1)
        line = (f"[{'#' * filled}{'.' * (width - filled)}] {self.done}/{self.total} files stored, "
                f"{rate:.1f} a second" + (f", {self.doing}" if self.doing else ""))
        # Blanks over what a longer line left.
        self.out.write("\r" + line + " " * max(self.shown - len(line), 0))
        self.shown = len(line)
        self.out.flush()

    def end(self) -> None:
        if self.live and self.shown:
            self.out.write("\n")
            self.out.flush()
