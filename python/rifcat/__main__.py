"""``python3 -m rifcat FILE``: the rifcat command line, byte for byte, with
its messages and its exit status."""

import os
import signal
import sys

from . import _rifcat


def main() -> int:
    # The command line writes to the descriptor itself, after what Python
    # has buffered; a closed pipe ends it as it ends rifcat.
    sys.stdout.flush()
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    return _rifcat.main([b"rifcat"] + [os.fsencode(a) for a in sys.argv[1:]])


if __name__ == "__main__":
    sys.exit(main())
