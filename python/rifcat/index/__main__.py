"""``python3 -m rifcat.index``: the index's command line."""

import sys

from .command import main

if __name__ == "__main__":
    sys.exit(main())
